/*
 * Waits for the preferences to load and then passes one write to them; key and value are taken by
 * value so that they last in the coroutine frame meanwhile.
 */
#include "settings/preference_writes.h"

#include "settings/shared_preferences.h"

namespace qv {

QCoro::Task<bool> storePreferenceString(PreferencesSource preferences, QString key, QString value) {
  SharedPreferences* loaded = co_await preferences();
  co_return co_await loaded->setString(key, value);
}

QCoro::Task<bool> storePreferenceDouble(PreferencesSource preferences, QString key, double value) {
  SharedPreferences* loaded = co_await preferences();
  co_return co_await loaded->setDouble(key, value);
}

QCoro::Task<bool> storedNothing() { co_return true; }

}  // namespace qv
