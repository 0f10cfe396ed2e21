#include "analytics/reports_preference.h"

#include "settings/shared_preferences.h"

namespace qv {
namespace {

QString key() { return QStringView(kShareReportsKey).toString(); }

}  // namespace

ReportsPreference::ReportsPreference(QObject* parent) : QObject(parent) {}

ReportsPreference& ReportsPreference::instance() {
  static ReportsPreference* preference = new ReportsPreference();  // lives as long as the process
  return *preference;
}

void ReportsPreference::apply(bool allowed) {
  const bool changed = allowed != value_;
  value_ = allowed;
  ++changeCount_;
  if (changed) Q_EMIT valueChanged(allowed);
}

QCoro::Task<> ReportsPreference::load() {
  SharedPreferences* prefs = co_await SharedPreferences::getInstance();
  apply(prefs->getBool(key()).value_or(true));
}

QCoro::Task<> ReportsPreference::store(bool allowed) {
  apply(allowed);
  SharedPreferences* prefs = co_await SharedPreferences::getInstance();
  co_await prefs->setBool(key(), allowed);
}

}  // namespace qv
