/*
 * Turns document paths into full resource names and hands single reads and updates to one gRPC
 * client, whose errors reach the caller.
 */
#include "sync/firestore_v1/firestore_cloud_documents.h"

#include "sync/firestore_v1/firestore_grpc_client.h"

namespace qv {

FirestoreCloudDocuments::FirestoreCloudDocuments(std::shared_ptr<FirestoreGrpcClient> client)
    : client_(std::move(client)) {}

QCoro::Task<std::optional<ValueMap>> FirestoreCloudDocuments::readFields(QString path) {
  auto reading = client_->getDocument(client_->documentName(path));
  const std::optional<FirestoreDocument> document = co_await std::move(reading);
  // None means no such document; one without fields still gives a map.
  if (!document) co_return std::nullopt;
  co_return document->fields;
}

QCoro::Task<> FirestoreCloudDocuments::updateExistingFields(QString path, RemoteFieldMap fields) {
  const QByteArray request = encodeUpdateCommit(client_->database(), client_->documentName(path), fields);
  auto committing = client_->commit(request);
  // Nothing is caught here, so a NOT_FOUND status throws, unlike in readFields.
  co_await std::move(committing);
}

}  // namespace qv
