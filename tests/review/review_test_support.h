#pragma once

// Shared by the review tests: a preferences store in memory that records
// every operation, a review facility that counts its calls, and an eligible
// history.

#include "core/plain_value.h"
#include "fakes/in_memory_preferences_store.h"
#include "review/review_prompt.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <memory>

namespace qv::test {

// The in-memory store, with every call recorded in call order.
class RecordingPreferencesStore final : public InMemoryPreferencesStore {
 public:
  QCoro::Task<ValueMap> readAll() override;
  QCoro::Task<bool> setValue(QString key, Value value) override;
  QCoro::Task<bool> remove(QString key) override;

  QStringList operations;  // "read all", "set <key>", "remove <key>"
};

class CountingReview final : public InAppReview {
 public:
  QCoro::Task<bool> isAvailable() override;
  void requestReview() override { ++requests; }

  bool available = true;
  bool availabilityFails = false;
  int availabilityChecks = 0;
  int requests = 0;
};

// A fresh preferences facility over a recording store, with the review
// facility and the clock of a prompt; the time zone is UTC+1.
class ReviewPromptTest : public ::testing::Test {
 protected:
  void SetUp() override;

  ReviewPrompt enabledPrompt() { return ReviewPrompt(clock, zone, review, true, processPreferences()); }
  // A new facility over a new, empty recording store.
  void freshPreferences();
  // A new facility over the same store: what the store holds is loaded anew.
  void reloadPreferences();
  // A history that is eligible now: first launch ten days ago, three active
  // days, never asked.
  void givenEligibleHistory();
  void givenPreference(const QString& key, Value value);
  // The stored value of a preference, or null.
  Value preference(const QString& key) const;

  FakeClock clock{QDateTime(QDate(2024, 5, 20), QTime(12, 0), Qt::UTC)};
  QTimeZone zone{3600};
  std::shared_ptr<RecordingPreferencesStore> store = std::make_shared<RecordingPreferencesStore>();
  std::shared_ptr<CountingReview> review = std::make_shared<CountingReview>();
};

}  // namespace qv::test
