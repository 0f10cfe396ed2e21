#pragma once

// The marketing consent store over user documents in memory, as the server
// keeps them, with the reads a test can hold or fail and every recorded
// answer kept in order.

#include "sync/remote/user_document_stores.h"

#include <QHash>
#include <QPromise>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv::test {

class InMemoryConsentStore final : public MarketingConsentStore {
 public:
  QCoro::Task<std::optional<bool>> readOptIn(QString uid) override;
  QCoro::Task<bool> readOffersConsent(QString uid) override;
  QCoro::Task<> recordOptIn(bool optIn, QString uid) override;

  // Stores `optIn` for `uid` as a recorded answer would, without logging it.
  void seed(const QString& uid, bool optIn);
  // Reads wait for releaseReads() before they answer.
  bool holdReads = false;
  void releaseReads();
  // The next read fails with this StateError message (one read only).
  std::optional<QString> failNextRead;

  // Every recordOptIn, in call order.
  std::vector<std::pair<QString, bool>> recorded;
  int readsStarted = 0;

 private:
  QHash<QString, ValueMap> documents_;
  std::shared_ptr<QPromise<void>> held_;
};

}  // namespace qv::test
