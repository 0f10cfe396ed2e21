/*
 * Answers questions about a band's fate by whether a marker document is there: each probe builds a
 * path, and exists() reads it and drops the content. An exception from the read passes to the
 * caller and is not turned into false.
 */
#include "sync/firestore_v1/grpc_erasure_store.h"

namespace qv {

GrpcErasureStore::GrpcErasureStore(std::shared_ptr<AuthService> auth)
    : GrpcErasureStore(sharedFirestoreGrpcClient(std::move(auth))) {}

GrpcErasureStore::GrpcErasureStore(std::shared_ptr<FirestoreGrpcClient> client) : client_(std::move(client)) {}

QCoro::Task<bool> GrpcErasureStore::exists(QString path) {
  auto reading = client_->getDocument(client_->documentName(path));
  const std::optional<FirestoreDocument> doc = co_await reading;
  const bool found = doc.has_value();
  co_return found;
}

// For band b1 and user u1 the path is users/u1/erasures/b1, so another user's receipt for the same
// band does not count.
QCoro::Task<bool> GrpcErasureStore::hasErasureReceipt(QString bandId, QString uid) {
  return exists(QStringLiteral("users/") + uid + QStringLiteral("/erasures/") + bandId);
}

QCoro::Task<bool> GrpcErasureStore::isBandErased(QString bandId) {
  return exists(QStringLiteral("erased_bands/") + bandId);
}

QCoro::Task<bool> GrpcErasureStore::isBandDeleted(QString bandId) {
  return exists(QStringLiteral("deleted_bands/") + bandId);
}

}  // namespace qv
