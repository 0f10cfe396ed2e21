/*
 * Sets up the entity store for the notes collection; noteFilter is handed over uncalled, so the
 * uid is read when the filter is built, not at construction.
 */
#include "sync/grpc_note_store.h"

#include "records/local_identity.h"

namespace qv {

GrpcNoteStore::GrpcNoteStore(std::shared_ptr<AuthService> auth, CachedIds cachedIds)
    : GrpcNoteStore(sharedFirestoreGrpcClient(std::move(auth)), std::move(cachedIds)) {}

GrpcNoteStore::GrpcNoteStore(std::shared_ptr<FirestoreGrpcClient> client, CachedIds cachedIds)
    : GrpcEntityStore(std::move(client), QStringLiteral("notes"), noteFilter, std::move(cachedIds)) {}

QueryFilter GrpcNoteStore::noteFilter() {
  // One match is enough, so an owner also gets notes that are not band-visible.
  AnyOf anyOf;
  anyOf.filters.push_back(
      QueryFilter{FieldEquals{QStringLiteral("ownerUid"), Value(LocalIdentity::instance().updatedBy())}});
  anyOf.filters.push_back(QueryFilter{FieldEquals{QStringLiteral("visibility"), Value(QStringLiteral("band"))}});
  return QueryFilter{std::move(anyOf)};
}

}  // namespace qv
