/*
 * Serves preferences from a public map that tests can fill or inspect directly. The prefix filters
 * readAll() alone: writes and removals take the full key as given, and keys in the result keep
 * their prefix.
 */
#include "fakes/in_memory_preferences_store.h"

namespace qv::test {

InMemoryPreferencesStore::InMemoryPreferencesStore(QString prefix) : prefix_(std::move(prefix)) {}

QCoro::Task<ValueMap> InMemoryPreferencesStore::readAll() {
  ValueMap matching;
  for (const auto& [name, value] : members) {
    if (name.startsWith(prefix_)) matching.set(name, value);
  }
  co_return matching;
}

QCoro::Task<bool> InMemoryPreferencesStore::setValue(QString key, Value value) {
  if (refusedKeys.contains(key)) co_return false;
  members.set(key, std::move(value));
  co_return true;
}

QCoro::Task<bool> InMemoryPreferencesStore::remove(QString key) {
  // Answers true even when the key is absent, and refusedKeys has no effect on removals.
  members.remove(key);
  co_return true;
}

}  // namespace qv::test
