#include "settings/preference_writes.h"

#include "settings/shared_preferences.h"

namespace qv {

QCoro::Task<bool> storePreferenceString(QString key, QString value) {
  SharedPreferences* preferences = co_await SharedPreferences::getInstance();
  co_return co_await preferences->setString(key, value);
}

QCoro::Task<bool> storePreferenceDouble(QString key, double value) {
  SharedPreferences* preferences = co_await SharedPreferences::getInstance();
  co_return co_await preferences->setDouble(key, value);
}

QCoro::Task<bool> storedNothing() { co_return true; }

}  // namespace qv
