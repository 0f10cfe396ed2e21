#pragma once

#include "analytics/desktop_reporting.h"
#include "analytics/reports_preference.h"
#include "config/build_info.h"
#include "fakes/fake_band_service.h"
#include "fakes/fake_timers.h"
#include "settings/shared_preferences.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <atomic>
#include <memory>

namespace qv::test {

// The desktop reports over the real preferences file in a fresh folder,
// the band-service fake, a fake clock and fake timers, in a stg build of
// version 2.3.0 (build 417) on "Windows 11".
class ReportingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetDesktopReportingForTesting();
    resetBuildInfoForTesting();
    buildInfoLoader() = [this]() -> QCoro::Task<BuildInfo> { return loadBuild(build); };
    openPreferences();
    bandServiceUrl = service.baseUrl();
    configure();
  }
  void TearDown() override {
    drainEvents();
    pumpUntil([] { return !desktopReportWorkRunning(); });
    resetDesktopReportingForTesting();
    resetBuildInfoForTesting();
    resetSharedPreferencesForTesting();
  }

  static QCoro::Task<BuildInfo> loadBuild(BuildInfo info) { co_return info; }

  // A fresh preferences facility and switch over the same folder, as at the
  // next start; the switch is loaded.
  void openPreferences() {
    resetSharedPreferencesForTesting();
    runTask(configureSharedPreferencesStorage(dir.path()));
    reports = std::make_unique<ReportsPreference>(processPreferences());
    runTask(reports->load());
  }
  void configure() {
    configureDesktopReporting({.reports = reports.get(),
                               .preferences = processPreferences(),
                               .env = env,
                               .bandServiceConfig =
                                   [this] {
                                     EnvConfig config;
                                     config.bandServiceBaseUrl = bandServiceUrl;
                                     return config;
                                   },
                               .osVersion = [probe = osProbe] { return probe->read(); },
                               .postTimeout = postTimeout,
                               .timers = &timers});
  }
  // The preference keys of the report queue and of the last send attempt.
  static inline const QString kQueue = QStringLiteral("desktop_telemetry_queue");
  static inline const QString kLastAttempt = QStringLiteral("desktop_telemetry_last_attempt_ms");

  // The preferences as a test reads them.
  SharedPreferences& prefs() { return *runTask(SharedPreferences::getInstance()); }
  QStringList queue() { return prefs().getStringList(kQueue).value_or(QStringList()); }
  QByteArray preferencesFile() const {
    QFile f(dir.file(QStringLiteral("shared_preferences.json")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  TempDir dir;
  FakeBandService service;
  FakeClock clock{QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::UTC)};
  ScopedAppClock scopedClock{clock};
  FakeTimers timers;
  std::unique_ptr<ReportsPreference> reports;
  BuildInfo build{.version = QStringLiteral("2.3.0"),
                  .buildNumber = QStringLiteral("417"),
                  .commit = QStringLiteral("abcdef1"),
                  .date = QStringLiteral("2026-03-01")};
  Env env = Env::Stg;
  QString bandServiceUrl;
  // Shared with the reading worker, which a run abandoned by its test may
  // still be in when the fixture is gone.
  struct OsVersionProbe {
    QString text = QStringLiteral("Windows 11");  // set before the first read
    std::atomic<int> reads{0};
    std::atomic<bool> readOnUiThread{false};
    QString read() {
      ++reads;
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) readOnUiThread = true;
      return text;
    }
  };
  std::shared_ptr<OsVersionProbe> osProbe = std::make_shared<OsVersionProbe>();
  std::chrono::milliseconds postTimeout{2000};
};

}  // namespace qv::test
