/*
 * Binds the entity store to the setlists collection, with neither a watch filter nor a source of
 * cached ids.
 */
#include "sync/firestore_v1/grpc_setlist_store.h"

namespace qv {

GrpcSetlistStore::GrpcSetlistStore(std::shared_ptr<AuthService> auth)
    : GrpcSetlistStore(sharedFirestoreGrpcClient(std::move(auth))) {}

GrpcSetlistStore::GrpcSetlistStore(std::shared_ptr<FirestoreGrpcClient> client)
    : GrpcEntityStore(std::move(client), QStringLiteral("setlists")) {}

}  // namespace qv
