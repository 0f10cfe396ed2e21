/*
 * Keeps the reports switch in memory and mirrors it to the device preferences; load and store both
 * go through apply, the one place where value and count move.
 */
#include "analytics/reports_preference.h"

namespace qv {
namespace {

QString key() { return QStringView(kShareReportsKey).toString(); }

}  // namespace

ReportsPreference::ReportsPreference(PreferencesSource preferences, QObject* parent)
    : QObject(parent), preferences_(std::move(preferences)) {}

void ReportsPreference::apply(bool allowed) {
  const bool changed = allowed != value_;
  value_ = allowed;
  ++changeCount_;
  // Emitted last, so a slot that reads value() or changeCount() already sees the new state.
  if (changed) Q_EMIT valueChanged(allowed);
}

QCoro::Task<> ReportsPreference::load() {
  SharedPreferences* prefs = co_await preferences_();
  apply(prefs->getBool(key()).value_or(true));
}

QCoro::Task<> ReportsPreference::store(bool allowed) {
  apply(allowed);
  SharedPreferences* prefs = co_await preferences_();
  co_await prefs->setBool(key(), allowed);
}

}  // namespace qv
