// The band hub's Activity section, offscreen, over the real library
// database and repositories: one band of 4,000 songs and 400 setlists
// changed by eight members over the last days. Each iteration changes one
// song, and is timed from that write to the frame that shows the new feed.
// Aim: the UI thread's longest step on that road in 16 ms (stall_ms: the
// longest gap between two turns of the loop); the feed is built on a worker.
#include "core/clock.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "repositories/drift_repositories.h"
#include "screens/band_hub/band_activity.h"
#include "support/bench_runner.h"
#include "support/stall_probe.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

using qv::bench::run;

constexpr int kSongs = 4000;
constexpr int kSetlists = 400;
constexpr int kMembers = 8;
const QString kBand = QStringLiteral("band-activity");

// The text, arguments and table names are taken by value, so they live in the coroutine's frame
// while it is suspended. The database is held by reference and must outlive the task.
QCoro::Task<> activityBenchExec(qv::AppDatabase& db, QString sql, qv::SqlArgs args, QStringList writes) {
  auto statement = db.customStatement(std::move(sql), std::move(args), std::move(writes));
  co_await statement;
}

// The band's rows, each updated by one of the members within the last 20
// days.
struct ActivityBenchLibrary {
  // The data folder has to be in the environment before connect() opens the database.
  ActivityBenchLibrary() {
    qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    repositories = std::make_shared<qv::DriftRepositories>(*db);
    const qint64 now = qv::appClock().nowUtc().toSecsSinceEpoch();
    // Song i is dated (i * 431) % 1728000 seconds before now, 1,728,000 being 20 days. Song 3999
    // comes to 1,723,569 seconds, about 19.95 days, so the remainder never wraps and each song has
    // its own time. The editor is i % 8: song 9 belongs to m1.
    run(activityBenchExec(*db,
                          QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 "
                                         "- 1) INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, "
                                         "deleted) SELECT printf('song-%04d', i), ?2, 'Song ' || i, 'Artist', "
                                         "?3 - (i * 431) % 1728000, printf('m%d', i % ?4), 0 FROM n"),
                          {kSongs, kBand, now, kMembers}, {QStringLiteral("songs")}));
    // The same scheme with a step of 977 seconds: the last setlist, 399, is 389,823 seconds old,
    // so all setlists fall within the newest four and a half days, among the songs.
    run(activityBenchExec(*db,
                          QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 "
                                         "- 1) INSERT INTO setlists (id, band_id, name, updated_at, updated_by, "
                                         "deleted) SELECT printf('set-%03d', i), ?2, 'Set ' || i, "
                                         "?3 - (i * 977) % 1728000, printf('m%d', i % ?4), 0 FROM n"),
                          {kSetlists, kBand, now, kMembers}, {QStringLiteral("setlists")}));
    // The keys m0 to m7 must match the updated_by values written above, which take i modulo the
    // same kMembers.
    for (int i = 0; i < kMembers; ++i) {
      roster << qv::BandMemberInfo{.key = QStringLiteral("m%1").arg(i),
                                   .displayName = QStringLiteral("Member %1").arg(i),
                                   .role = i == 0 ? QStringLiteral("leader") : QStringLiteral("member"),
                                   .joinedAt = qv::appClock().nowUtc().addDays(-90),
                                   .lastSyncedAt = std::nullopt,
                                   .previousUids = {}};
    }
  }
  // Built on the first call and kept for the life of the process, so that repeated calls of the
  // benchmark function share one seeded database instead of inserting the same ids again.
  static ActivityBenchLibrary& shared() {
    static auto* library = new ActivityBenchLibrary();
    return *library;
  }
  // The index is padded to four digits to match the seeded ids: 7 becomes song-0007. It must stay
  // below kSongs, or the update matches no row.
  void touchSong(int index) {
    run(activityBenchExec(
        *db, QStringLiteral("UPDATE songs SET updated_at = ?1, updated_by = 'm1' WHERE id = ?2"),
        {qv::appClock().nowUtc().toSecsSinceEpoch(), QStringLiteral("song-%1").arg(index, 4, 10, QLatin1Char('0'))},
        {QStringLiteral("songs")}));
  }

  // The order matters: the repositories refer to the database, whose files lie in this folder, and
  // members are destroyed in reverse.
  QTemporaryDir dir;
  std::unique_ptr<qv::AppDatabase> db;
  std::shared_ptr<qv::DriftRepositories> repositories;
  QList<qv::BandMemberInfo> roster;
};

void BM_ActivityEmissionToFrame(benchmark::State& state) {
  ActivityBenchLibrary& library = ActivityBenchLibrary::shared();
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  auto* section =
      new qv::BandActivitySection({.bandId = kBand, .repositories = library.repositories, .roster = library.roster});
  (new QVBoxLayout(&window))->addWidget(section);
  window.resize(420, 900);
  window.show();
  QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
  int shown = 0;
  QObject::connect(section, &qv::BandActivitySection::feedShown, [&shown] { ++shown; });
  // Waits for the first feed, so that the initial load is not counted in the first iteration.
  qv::bench::turnLoopUntil([&] { return shown > 0; });
  double stall = 0;
  int touched = 0;
  for (auto _ : state) {
    // Read before the write, so that a feed shown while touchSong is still running also ends the
    // wait below.
    const int before = shown;
    QElapsedTimer road;
    road.start();
    qv::bench::StallProbe probe;
    // Runs through songs 0 to 3999 and then starts again at 0, which keeps the index within the
    // seeded ids.
    library.touchSong(touched++ % kSongs);
    qv::bench::turnLoopUntil([&] { return shown > before; });
    QApplication::processEvents();
    window.render(&frame);
    // Google Benchmark expects seconds here, hence the division of nanoseconds by 1e9.
    state.SetIterationTime(double(road.nsecsElapsed()) / 1e9);
    // Keeps the worst gap of all iterations, not an average, so a single long step shows in the
    // counter.
    stall = std::max(stall, probe.longestMs());
  }
  state.counters["stall_ms"] = stall;
}
// UseManualTime makes the report use the times given to SetIterationTime.
QV_BENCHMARK(BM_ActivityEmissionToFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
