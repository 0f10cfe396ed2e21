/*
 * Reads and records a user's marketing consent in the user's document. Both reads go through
 * userDocument() and let errors reach the caller, while the write logs its failure and returns
 * normally.
 */
#include "sync/firestore_v1/grpc_marketing_consent_store.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "sync/firestore_v1/firestore_messages.h"

namespace qv {

GrpcMarketingConsentStore::GrpcMarketingConsentStore(std::shared_ptr<AuthService> auth)
    : GrpcMarketingConsentStore(sharedFirestoreGrpcClient(std::move(auth))) {}

GrpcMarketingConsentStore::GrpcMarketingConsentStore(std::shared_ptr<FirestoreGrpcClient> client)
    : client_(std::move(client)) {}

QCoro::Task<std::optional<FirestoreDocument>> GrpcMarketingConsentStore::userDocument(QString uid) {
  auto reading = client_->getDocument(client_->documentName(QStringLiteral("users/") + uid));
  std::optional<FirestoreDocument> doc = co_await reading;
  co_return doc;
}

QCoro::Task<std::optional<bool>> GrpcMarketingConsentStore::readOptIn(QString uid) {
  QCoro::Task<std::optional<FirestoreDocument>> reading = userDocument(std::move(uid));
  const std::optional<FirestoreDocument> doc = co_await std::move(reading);
  // nullopt means that no answer is stored, whether the document or just the field is absent; a
  // stored false is an answer and is returned as such.
  if (!doc) co_return std::nullopt;
  const Value* optIn = doc->fields.get(QStringLiteral("marketingOptIn"));
  if (!optIn) co_return std::nullopt;
  const bool answer = optIn->toBool();  // StateError for any other kind
  co_return answer;
}

QCoro::Task<bool> GrpcMarketingConsentStore::readOffersConsent(QString uid) {
  QCoro::Task<std::optional<FirestoreDocument>> reading = userDocument(std::move(uid));
  const std::optional<FirestoreDocument> doc = co_await std::move(reading);
  // A missing document is handed on as nullopt rather than as an empty map, so
  // marketingOffersConsent() can tell the two apart.
  const bool consent = marketingOffersConsent(doc ? std::optional<ValueMap>(doc->fields) : std::nullopt);
  co_return consent;
}

QCoro::Task<> GrpcMarketingConsentStore::recordOptIn(bool optIn, QString uid) {
  // The handler covers building the fields as well as the commit, so a caller cannot tell from the
  // finished task whether the consent was stored.
  try {
    const ValueMap fields = marketingConsentFields(appClock().nowUtc().toMSecsSinceEpoch(), optIn);
    auto committing = client_->commit(encodeMergeCommit(
        client_->database(), client_->documentName(QStringLiteral("users/") + uid), remoteFieldsOf(fields)));
    co_await committing;
  } catch (...) {
    debugLog(QStringLiteral("recordOptIn failed (") + uid + QStringLiteral("): ") +
             describeException(std::current_exception()));
  }
}

}  // namespace qv
