// The nine display-settings loads of start-up, one after another, over the
// real settings table and the real preferences file (aim: well under 20 ms
// together). Each round loads the preferences file afresh, as the first
// start-up read does.
#include "db/app_database.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "repositories/settings_repository.h"
#include "settings/display_settings.h"
#include "settings/shared_preferences.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <memory>

namespace {

using qv::bench::run;

// The shared pointer is taken by value, so the coroutine holds its own reference across the
// awaits.
QCoro::Task<> storeSettings(std::shared_ptr<const qv::SettingsRepository> settings) {
  co_await settings->set(QStringLiteral("chart_font_family"), QStringLiteral("bitter"));
  co_await settings->set(QStringLiteral("chord_notation"), QStringLiteral("german"));
  co_await settings->set(QStringLiteral("chord_position"), QStringLiteral("inline"));
  co_await settings->set(QStringLiteral("chord_shading"), QStringLiteral("on"));
  co_await settings->set(QStringLiteral("section_heading_colours"), QStringLiteral("true"));
  co_await settings->set(QStringLiteral("shortcut_hints"), QStringLiteral("off"));
}

// Each step is awaited before the next starts, so the measured time is the sum of the loads and
// not that of the slowest. The steps work on `loaded` and `from`, which live in the coroutine's
// frame until the last one is done.
QCoro::Task<> loadAll(std::shared_ptr<const qv::SettingsRepository> settings) {
  qv::DisplaySettings loaded;
  const qv::SettingsSources from{std::move(settings), qv::processPreferences()};
  for (qv::DisplaySettingsStep step : qv::kDisplaySettingsSteps) co_await step(loaded, from);
}

struct Fixture {
  Fixture() {
    const QString data = dir.filePath(QStringLiteral("data"));
    // Set before the database is connected, so that its files go to the temporary folder. The path
    // is captured by value because the provider stays installed after this constructor returns.
    qv::dataDirectoryProviders().environmentProvider = [data] {
      return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), data}};
    };
    database = qv::AppDatabase::connect(qv::quorvellaSchema());
    settings = std::make_shared<qv::DriftSettingsRepository>(*database);
    run(storeSettings(settings));  // opens and migrates the database
    run(qv::configureSharedPreferencesStorage(data));
    // QFile creates the file but not a missing folder, so this comes after the steps that use
    // `data`. The file is closed, and its contents flushed, when the constructor ends and before a
    // benchmark reads it.
    QFile file(data + QStringLiteral("/shared_preferences.json"));
    if (file.open(QIODevice::WriteOnly)) {
      file.write(R"({"qv.theme_mode":"reverb","qv.video_dock_size":"small","qv.video_dock_position_x":0.2,)"
                 R"("qv.video_dock_position_y":0.4,"qv.window_bounds_x":10.0,"qv.window_was_maximized":false})");
    }
  }
  ~Fixture() {
    settings.reset();
    run(database->close());
  }

  // Declared first and so destroyed last: the folder is removed only after the destructor has
  // closed the database inside it.
  QTemporaryDir dir;
  std::unique_ptr<qv::AppDatabase> database;
  std::shared_ptr<const qv::SettingsRepository> settings;
};

void BM_NineDisplaySettingsLoads(benchmark::State& state) {
  Fixture f;
  const QString data = f.dir.filePath(QStringLiteral("data"));
  for (auto _ : state) {
    // Dropping the loaded preferences and naming their folder again is preparation and stays out
    // of the time. The database stays open between rounds, so its opening isn't measured either.
    state.PauseTiming();
    qv::resetSharedPreferencesForTesting();
    run(qv::configureSharedPreferencesStorage(data));
    state.ResumeTiming();
    run(loadAll(f.settings));
  }
}
QV_BENCHMARK(BM_NineDisplaySettingsLoads)->Unit(benchmark::kMillisecond);

QCoro::Task<> fillPreferences(int members) {
  qv::SharedPreferences* preferences = co_await qv::SharedPreferences::getInstance();
  for (int i = 0; i < members; ++i)
    co_await preferences->setString(QStringLiteral("member_%1").arg(i), QStringLiteral("value"));
}

// The key isn't among the member_0 to member_48 that fillPreferences writes. The first round
// therefore adds the 50th member and later rounds replace it, which keeps the file at 50. The
// rising round number makes each write a real change of value.
QCoro::Task<> writeOnePreference(int round) {
  qv::SharedPreferences* preferences = co_await qv::SharedPreferences::getInstance();
  co_await preferences->setInt(QStringLiteral("window_bounds_x"), round);
}

// One preference write, awaited until the file is replaced, into a file of
// 50 members (aim: under 2 ms).
void BM_OnePreferenceWriteInto50Members(benchmark::State& state) {
  QTemporaryDir dir;
  // The preferences are shared by the whole process, so whatever an earlier benchmark loaded is
  // dropped before the new folder is set.
  qv::resetSharedPreferencesForTesting();
  run(qv::configureSharedPreferencesStorage(dir.path()));
  run(fillPreferences(49));
  int round = 0;
  for (auto _ : state) run(writeOnePreference(++round));
  // Leaves no loaded preferences tied to `dir`, which is deleted when this function returns.
  qv::resetSharedPreferencesForTesting();
}
QV_BENCHMARK(BM_OnePreferenceWriteInto50Members)->Unit(benchmark::kMicrosecond);

}  // namespace
