#pragma once

// The writes of the preference-backed controllers, as free coroutines so
// that nothing of the controller is needed once they run.

#include "settings/shared_preferences.h"

#include <qcoro/qcorotask.h>
#include <QString>

namespace qv {

// Stores `value` under `key` in the preferences of `preferences`; true when
// the file was written. A failed preferences load reaches the caller. UI
// thread.
QCoro::Task<bool> storePreferenceString(PreferencesSource preferences, QString key, QString value);
QCoro::Task<bool> storePreferenceDouble(PreferencesSource preferences, QString key, double value);

// The answer of a setter that had nothing to store: true.
QCoro::Task<bool> storedNothing();

}  // namespace qv
