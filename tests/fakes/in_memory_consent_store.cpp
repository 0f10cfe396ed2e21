/*
 * Keeps marketing answers per user in memory and lets a test delay or fail opt-in reads. Recording
 * an answer logs it and then stores it through seed(), so both ways write the same consent fields.
 * Held reads share one promise and look up the document only after releaseReads() finishes it.
 */
#include "fakes/in_memory_consent_store.h"

#include "core/errors.h"

#include <qcoro/qcorofuture.h>
#include <QDateTime>

namespace qv::test {

QCoro::Task<std::optional<bool>> InMemoryConsentStore::readOptIn(QString uid) {
  ++readsStarted;
  if (failNextRead) {
    // The message is taken out before the throw, so the next read works again. This also comes
    // before the hold, so a failing read does not wait.
    const QString message = *std::exchange(failNextRead, std::nullopt);
    throw StateError(message);
  }
  if (holdReads) {
    // The first held read creates the promise and later ones join it, so one release lets them all
    // go.
    if (!held_) {
      held_ = std::make_shared<QPromise<void>>();
      held_->start();
    }
    QFuture<void> released = held_->future();
    co_await released;
  }
  const auto document = documents_.constFind(uid);
  // An unknown user and a document without the field both answer none, which stays distinct from a
  // stored false.
  const Value* optIn = document == documents_.cend() ? nullptr : document->get(QStringLiteral("marketingOptIn"));
  std::optional<bool> answer = optIn ? std::optional<bool>(optIn->toBool()) : std::nullopt;
  co_return answer;
}

QCoro::Task<bool> InMemoryConsentStore::readOffersConsent(QString uid) {
  const bool consent = documents_.contains(uid) && marketingOffersConsent(documents_.value(uid));
  co_return consent;
}

QCoro::Task<> InMemoryConsentStore::recordOptIn(bool optIn, QString uid) {
  recorded.emplace_back(uid, optIn);
  seed(uid, optIn);
  co_return;
}

void InMemoryConsentStore::seed(const QString& uid, bool optIn) {
  ValueMap& document = documents_[uid];
  for (const auto& [key, value] : marketingConsentFields(QDateTime::currentMSecsSinceEpoch(), optIn)) {
    document.set(key, value);
  }
}

void InMemoryConsentStore::releaseReads() {
  if (!held_) return;
  // The member is emptied before finishing, so a read held later gets a new promise instead of one
  // already finished.
  const std::shared_ptr<QPromise<void>> held = std::exchange(held_, nullptr);
  held->finish();
}

}  // namespace qv::test
