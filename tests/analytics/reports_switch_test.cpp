/*
 * Checks what turning report collection on or off does to the rest of the reporting state: the
 * queue and last-attempt keys, the diagnostics buffer and its timer, the ping to the band service
 * and the diagnostics hooks. The tests act through setReportsCollectionEnabled, and some first
 * call reports->store(false) to begin from a stored off state. The fixture's fakes make pings and
 * pending timers countable.
 */
#include "analytics/reports_switch.h"

#include "analytics/desktop_diagnostics.h"
#include "analytics/reporting_fixture.h"
#include "core/errors.h"

#include <QDir>

namespace qv {
namespace {

using test::runTask;

class ReportsSwitchTest : public test::ReportingTest {};

TEST_F(ReportsSwitchTest, OffEmptiesTheQueueAndTheBufferButKeepsTheInstallation) {
  initDesktopDiagnostics();
  runTask(prefs().setStringList(kQueue, {QStringLiteral("{}")}));
  runTask(prefs().setInt(kLastAttempt, 5));
  runTask(prefs().setString(QStringLiteral("desktop_telemetry_install_id"), QStringLiteral("id")));
  recordDesktopError(std::make_exception_ptr(StateError(QStringLiteral("x"))), QString());
  // The recorded error has left one timer pending, so the zero further down shows that switching
  // off cancelled it, not that none was ever set.
  ASSERT_EQ(timers.pending(), 1);

  runTask(setReportsCollectionEnabled(false));
  EXPECT_FALSE(reports->value());
  EXPECT_FALSE(prefs().containsKey(kQueue));
  EXPECT_FALSE(prefs().containsKey(kLastAttempt));
  EXPECT_EQ(prefs().getString(QStringLiteral("desktop_telemetry_install_id")), QStringLiteral("id"));
  EXPECT_TRUE(desktopDiagnosticsBuffer().isEmpty());
  EXPECT_EQ(timers.pending(), 0);
  EXPECT_EQ(preferencesFile().contains("\"qv.share_anonymous_usage_and_crash_reports\":false"), true);
}

TEST_F(ReportsSwitchTest, OnAgainRunsTelemetryOnceThenInstallsTheMissingHooks) {
  runTask(reports->store(false));
  ASSERT_EQ(desktopDiagnosticsState(), DiagnosticsState::notInstalled);
  runTask(setReportsCollectionEnabled(true));
  EXPECT_EQ(service.pings().size(), 1);
  EXPECT_EQ(desktopDiagnosticsState(), DiagnosticsState::recording);
}

TEST_F(ReportsSwitchTest, OnThenOffWithoutWaitingSendsNoPing) {
  runTask(reports->store(false));
  QCoro::Task<> on = setReportsCollectionEnabled(true);
  // Both calls are made before either is awaited, so the on call finds the switch turned off again
  // before it gets as far as a ping.
  QCoro::Task<> off = setReportsCollectionEnabled(false);
  runTask(std::move(on));
  runTask(std::move(off));
  // Runs whatever is still queued in the event loop, so that a late ping would show up in the
  // check below.
  test::drainEvents();
  EXPECT_TRUE(service.pings().isEmpty());
  EXPECT_FALSE(reports->value());
  EXPECT_EQ(desktopDiagnosticsState(), DiagnosticsState::notInstalled);
}

TEST_F(ReportsSwitchTest, AFailedPreferenceWriteStillSwitchesForTheRun) {
  // A folder where the file store writes its temporary file.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shared_preferences.json.tmp")));
  runTask(setReportsCollectionEnabled(false));
  EXPECT_FALSE(reports->value());
  runTask(setReportsCollectionEnabled(true));
  EXPECT_TRUE(reports->value());
  // The one ping comes from the second call: telemetry runs on switching on even when the choice
  // could not be saved.
  EXPECT_EQ(service.pings().size(), 1);
}

}  // namespace
}  // namespace qv
