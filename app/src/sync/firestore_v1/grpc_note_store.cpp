/*
 * Sets up the entity store for the notes collection. The source of the owner's uid is chosen once,
 * at construction, but asked again each time the filter is built, so a changed uid takes effect
 * with the next watch.
 */
#include "sync/firestore_v1/grpc_note_store.h"

#include "records/local_identity.h"

namespace qv {

GrpcNoteStore::GrpcNoteStore(std::shared_ptr<AuthService> auth, CachedIds cachedIds, OwnerUid ownerUid)
    : GrpcNoteStore(sharedFirestoreGrpcClient(std::move(auth)), std::move(cachedIds), std::move(ownerUid)) {}

GrpcNoteStore::GrpcNoteStore(std::shared_ptr<FirestoreGrpcClient> client, CachedIds cachedIds, OwnerUid ownerUid)
    : GrpcEntityStore(
          std::move(client), QStringLiteral("notes"),
          [owner = ownerUid ? std::move(ownerUid) : OwnerUid(&currentUpdatedBy)] { return noteFilter(owner()); },
          std::move(cachedIds)) {}

QueryFilter GrpcNoteStore::noteFilter(const QString& ownerUid) {
  // One match is enough: for owner u1 a note of u2 is reported if its visibility is band, and left
  // out otherwise.
  AnyOf anyOf;
  anyOf.filters.push_back(QueryFilter{FieldEquals{QStringLiteral("ownerUid"), Value(ownerUid)}});
  anyOf.filters.push_back(QueryFilter{FieldEquals{QStringLiteral("visibility"), Value(QStringLiteral("band"))}});
  return QueryFilter{std::move(anyOf)};
}

}  // namespace qv
