#pragma once

#include "sync/remote/cloud_module.h"

#include <memory>

namespace qv {

class FirestoreGrpcClient;

// Single documents over the own Firestore client: GetDocument, and one
// Commit whose update write masks only the given fields and requires the
// document to exist. UI thread.
class FirestoreCloudDocuments final : public CloudDocuments {
 public:
  explicit FirestoreCloudDocuments(std::shared_ptr<FirestoreGrpcClient> client);

  QCoro::Task<std::optional<ValueMap>> readFields(QString path) override;
  QCoro::Task<> updateExistingFields(QString path, RemoteFieldMap fields) override;

 private:
  std::shared_ptr<FirestoreGrpcClient> client_;
};

}  // namespace qv
