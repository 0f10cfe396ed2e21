#pragma once

#include "auth/auth_service.h"
#include "sync/firestore_v1/grpc_entity_store.h"

namespace qv {

// The band's notes over the shared Firestore client: a member receives his
// own notes and every band-visible one. The first full set of each watch
// removes the cached band notes of others the server no longer reports.
class GrpcNoteStore final : public GrpcEntityStore {
 public:
  // The uid whose own notes a watch asks for; asked at every watch.
  using OwnerUid = std::function<QString()>;

  // On the process-wide client of `auth`; `cachedIds` gives the band's
  // locally cached note ids (the note sync store's cachedBandNoteIds).
  // `ownerUid` defaults to the local identity's updatedBy; code in a module
  // of its own passes the application's, since the module's copy of the
  // local identity is never set.
  GrpcNoteStore(std::shared_ptr<AuthService> auth, CachedIds cachedIds, OwnerUid ownerUid = {});
  GrpcNoteStore(std::shared_ptr<FirestoreGrpcClient> client, CachedIds cachedIds, OwnerUid ownerUid = {});

  QString storeName() const override { return QStringLiteral("GrpcNoteStore"); }

  // ownerUid = `ownerUid` (the current uid, "local-user" before sign-in),
  // or visibility = "band".
  static QueryFilter noteFilter(const QString& ownerUid);
};

}  // namespace qv
