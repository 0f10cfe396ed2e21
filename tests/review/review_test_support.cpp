/*
 * Logs or counts calls before passing them on or answering them, and seeds and reads preferences
 * directly in the store's members, past that log. A test can thus set up a history and still
 * compare the operations with exactly what the prompt did.
 */
#include "review_test_support.h"

#include "core/errors.h"
#include "settings/shared_preferences.h"

namespace qv::test {

namespace {

QString prefixed(const QString& key) { return QStringView(kPreferencesKeyPrefix).toString() + key; }

}  // namespace

QCoro::Task<ValueMap> RecordingPreferencesStore::readAll() {
  operations << QStringLiteral("read all");
  return InMemoryPreferencesStore::readAll();
}

QCoro::Task<bool> RecordingPreferencesStore::setValue(QString key, Value value) {
  // The key is logged here because the next line moves it away; a write the base class refuses is
  // logged too.
  operations << QStringLiteral("set ") + key;
  return InMemoryPreferencesStore::setValue(std::move(key), std::move(value));
}

QCoro::Task<bool> RecordingPreferencesStore::remove(QString key) {
  operations << QStringLiteral("remove ") + key;
  return InMemoryPreferencesStore::remove(std::move(key));
}

QCoro::Task<bool> CountingReview::isAvailable() {
  ++availabilityChecks;
  // Thrown inside a coroutine, the error reaches the caller when it awaits the task; the check is
  // already counted.
  if (availabilityFails) throw StateError(QStringLiteral("no store services"));
  co_return available;
}

void ReviewPromptTest::SetUp() { freshPreferences(); }

void ReviewPromptTest::freshPreferences() {
  resetSharedPreferencesForTesting();
  store = std::make_shared<RecordingPreferencesStore>();
  setSharedPreferencesStore(store);
}

void ReviewPromptTest::reloadPreferences() {
  resetSharedPreferencesForTesting();
  setSharedPreferencesStore(store);
}

void ReviewPromptTest::givenEligibleHistory() {
  givenPreference(QStringLiteral("review.first_launch"), QStringLiteral("2024-05-10T09:00:00.000"));
  givenPreference(QStringLiteral("review.performance_days"),
                  ValueList{QStringLiteral("2024-05-11T00:00:00.000"), QStringLiteral("2024-05-13T00:00:00.000"),
                            QStringLiteral("2024-05-15T00:00:00.000")});
}

void ReviewPromptTest::givenPreference(const QString& key, Value value) {
  store->members.set(prefixed(key), std::move(value));
}

Value ReviewPromptTest::preference(const QString& key) const {
  const Value* value = store->members.get(prefixed(key));
  // An absent key and a stored null both come back as a null Value.
  return value ? *value : Value();
}

}  // namespace qv::test
