#pragma once

#include "auth/auth_service.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/remote/user_document_stores.h"

namespace qv {

// The marketing consent in the user document (users/<uid>) over the shared
// Firestore client: merge writes that leave the document's other fields.
class GrpcMarketingConsentStore final : public MarketingConsentStore {
 public:
  explicit GrpcMarketingConsentStore(std::shared_ptr<AuthService> auth);
  explicit GrpcMarketingConsentStore(std::shared_ptr<FirestoreGrpcClient> client);

  // A "marketingOptIn" that is no boolean fails with a StateError.
  QCoro::Task<std::optional<bool>> readOptIn(QString uid) override;
  QCoro::Task<bool> readOffersConsent(QString uid) override;
  QCoro::Task<> recordOptIn(bool optIn, QString uid) override;

 private:
  QCoro::Task<std::optional<FirestoreDocument>> userDocument(QString uid);

  std::shared_ptr<FirestoreGrpcClient> client_;
};

}  // namespace qv
