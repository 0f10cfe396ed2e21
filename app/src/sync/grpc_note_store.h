#pragma once

#include "auth/auth_service.h"
#include "sync/grpc_entity_store.h"

namespace qv {

// The band's notes over the shared Firestore client: a member receives his
// own notes and every band-visible one. The first full set of each watch
// removes the cached band notes of others the server no longer reports.
class GrpcNoteStore final : public GrpcEntityStore {
 public:
  // On the process-wide client of `auth`; `cachedIds` gives the band's
  // locally cached note ids (the note sync store's cachedBandNoteIds).
  GrpcNoteStore(std::shared_ptr<AuthService> auth, CachedIds cachedIds);
  GrpcNoteStore(std::shared_ptr<FirestoreGrpcClient> client, CachedIds cachedIds);

  QString storeName() const override { return QStringLiteral("GrpcNoteStore"); }

  // ownerUid = the current uid ("local-user" before sign-in), or visibility
  // = "band"; read at every watch.
  static QueryFilter noteFilter();
};

}  // namespace qv
