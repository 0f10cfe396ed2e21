#pragma once

#include "auth/auth_service.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/remote/remote_entity_store.h"

namespace qv {

// The probes of a band's fate: GetDocuments whose only answer is existence.
class GrpcErasureStore final : public RemoteErasureStore {
 public:
  explicit GrpcErasureStore(std::shared_ptr<AuthService> auth);
  explicit GrpcErasureStore(std::shared_ptr<FirestoreGrpcClient> client);

  QCoro::Task<bool> hasErasureReceipt(QString bandId, QString uid) override;
  QCoro::Task<bool> isBandErased(QString bandId) override;
  QCoro::Task<bool> isBandDeleted(QString bandId) override;

 private:
  QCoro::Task<bool> exists(QString path);

  std::shared_ptr<FirestoreGrpcClient> client_;
};

}  // namespace qv
