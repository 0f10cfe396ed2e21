#pragma once

// What the desktop reports (telemetry queue, diagnostics buffer, reports
// switch) run over: the reports switch, the device preferences, the build
// environment, the band service's configuration, the operating system's
// description and the timers. app/main configures it once at start-up;
// tests configure their own.
//
// Thread: the UI thread.

#include "config/env_config.h"
#include "core/build_env.h"
#include "keyboard/one_shot_timers.h"
#include "settings/shared_preferences.h"

#include <QString>
#include <chrono>
#include <functional>

namespace qv {

class ReportsPreference;

// The limit of each telemetry and diagnostics post.
inline constexpr std::chrono::milliseconds kDesktopPostTimeout{10'000};

struct DesktopReportingSetup {
  ReportsPreference* reports = nullptr;  // not owned; outlives the reports
  PreferencesSource preferences;
  Env env = Env::Dev;
  // The band service's configuration; throws when it is refused (the
  // placeholder production settings).
  std::function<EnvConfig()> bandServiceConfig;
  // The operating system's version text as the platform reports it; read
  // once per process, on a worker thread.
  std::function<QString()> osVersion;
  std::chrono::milliseconds postTimeout = kDesktopPostTimeout;
  OneShotTimers* timers = nullptr;  // nullptr: systemTimers()
};

// The production setup over `reports` and `preferences`: the build's
// environment, EnvConfig::forEnv of it and the platform's version text.
DesktopReportingSetup productionReportingSetup(ReportsPreference& reports, PreferencesSource preferences);

// Puts `setup` in place for the rest of the process.
void configureDesktopReporting(DesktopReportingSetup setup);
// The setup in place; throws StateError before configureDesktopReporting.
const DesktopReportingSetup& desktopReporting();

// Tests only: forgets the setup and every piece of process-wide state of
// the telemetry queue, the diagnostics and the switch (a new process); the
// error hooks go back to the handlers they chained.
void resetDesktopReportingForTesting();

// The noted change count of the reports switch: the work that noted it may
// go on only while reports are on and the count has not moved.
class ReportsPermit {
 public:
  // Notes the switch's count now.
  ReportsPermit();
  bool allowed() const;

 private:
  int count_;
};

// Whether report work (a telemetry run, a diagnostics report, a discard) is
// still going. Tests wait for it to end before they reset, since that work
// reaches the preferences the reset replaces.
bool desktopReportWorkRunning();

namespace detail {
// Held by each piece of report work for its whole run. UI thread.
class ReportWorkScope {
 public:
  ReportWorkScope();
  ~ReportWorkScope();
  ReportWorkScope(const ReportWorkScope&) = delete;
  ReportWorkScope& operator=(const ReportWorkScope&) = delete;
};

// Each piece's own reset, called by resetDesktopReportingForTesting.
void resetTelemetryState();
void resetDiagnosticsState();
void resetSwitchState();
}  // namespace detail

}  // namespace qv
