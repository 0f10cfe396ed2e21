/*
 * Keeps two process-wide values in function-local statics: the configured setup and a count of
 * running report work. configureDesktopReporting has to come first, because permits and report
 * code reach the setup through desktopReporting(), which throws without one. A permit compares
 * change counts as well as the current value, so work noted under an earlier count stays stopped
 * even after reports are on again.
 */
#include "analytics/desktop_reporting.h"

#include "analytics/reports_preference.h"
#include "core/errors.h"

#include <QSysInfo>
#include <optional>

namespace qv {
namespace {

int& runningWork() {
  static int count = 0;
  return count;
}

std::optional<DesktopReportingSetup>& installed() {
  static std::optional<DesktopReportingSetup> setup;
  return setup;
}

}  // namespace

DesktopReportingSetup productionReportingSetup(ReportsPreference& reports, PreferencesSource preferences) {
  return {.reports = &reports,
          .preferences = std::move(preferences),
          .env = buildEnv(),
          .bandServiceConfig = [] { return EnvConfig::forEnv(buildEnv()); },
          .osVersion = [] { return QSysInfo::prettyProductName(); }};
}

void configureDesktopReporting(DesktopReportingSetup setup) {
  // Filled in before the setup is stored, so its readers need no null check.
  if (!setup.timers) setup.timers = &systemTimers();
  installed() = std::move(setup);
}

const DesktopReportingSetup& desktopReporting() {
  if (!installed() || !installed()->reports) {
    throw StateError(QStringLiteral("The desktop reports are not configured"));
  }
  return *installed();
}

void resetDesktopReportingForTesting() {
  detail::resetTelemetryState();
  detail::resetDiagnosticsState();
  detail::resetSwitchState();
  installed().reset();
}

bool desktopReportWorkRunning() { return runningWork() > 0; }

detail::ReportWorkScope::ReportWorkScope() { ++runningWork(); }
detail::ReportWorkScope::~ReportWorkScope() { --runningWork(); }

// Throws StateError when nothing is configured.
ReportsPermit::ReportsPermit() : count_(desktopReporting().reports->changeCount()) {}

bool ReportsPermit::allowed() const {
  const ReportsPreference& reports = *desktopReporting().reports;
  return reports.value() && reports.changeCount() == count_;
}

}  // namespace qv
