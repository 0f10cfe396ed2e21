#pragma once

#include "auth/auth_service.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/remote/user_document_stores.h"

namespace qv {

// The accepted terms in the user document (users/<uid>) over the shared
// Firestore client: a merge of "termsVersion" with the server's time as
// "termsAcceptedAt".
class GrpcTermsAcceptance final : public TermsAcceptanceRemote {
 public:
  explicit GrpcTermsAcceptance(std::shared_ptr<AuthService> auth);
  explicit GrpcTermsAcceptance(std::shared_ptr<FirestoreGrpcClient> client);

  QCoro::Task<> write(QString uid, QString version) override;

 private:
  std::shared_ptr<FirestoreGrpcClient> client_;
};

}  // namespace qv
