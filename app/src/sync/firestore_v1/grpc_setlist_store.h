#pragma once

#include "auth/auth_service.h"
#include "sync/firestore_v1/grpc_entity_store.h"

namespace qv {

// The band's setlists over the shared Firestore client.
class GrpcSetlistStore final : public GrpcEntityStore {
 public:
  // On the process-wide client of `auth`.
  explicit GrpcSetlistStore(std::shared_ptr<AuthService> auth);
  explicit GrpcSetlistStore(std::shared_ptr<FirestoreGrpcClient> client);

  QString storeName() const override { return QStringLiteral("GrpcSetlistStore"); }
};

}  // namespace qv
