/*
 * Binds the entity store to the songs collection, with an unfiltered watch and no source of cached
 * ids.
 */
#include "sync/firestore_v1/grpc_song_store.h"

namespace qv {

GrpcSongStore::GrpcSongStore(std::shared_ptr<AuthService> auth)
    : GrpcSongStore(sharedFirestoreGrpcClient(std::move(auth))) {}

GrpcSongStore::GrpcSongStore(std::shared_ptr<FirestoreGrpcClient> client)
    : GrpcEntityStore(std::move(client), QStringLiteral("songs")) {}

}  // namespace qv
