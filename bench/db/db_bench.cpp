// The query layer's round trips, measured from the UI thread:
//   1,000 SELECT 1 awaited one after another (aim: 200 ms in total),
//   1,000 single-row inserts through one transaction handle (aim: 150 ms),
//   COMMIT of a one-row UPDATE to the re-run rows on the UI thread, for a
//   watch over 4,000 rows of 6 columns (aim: 20 ms).
#include "db/app_database.h"
#include "db/background_connection.h"
#include "db/database.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>

namespace {

using qv::bench::run;
using qv::bench::turnLoopUntil;

// The path is taken by value, so the coroutine frame owns its own copy and does not depend on the
// caller's string.
QCoro::Task<std::unique_ptr<qv::BackgroundConnection>> startConnection(QString path) {
  qv::ConnectionOptions options;
  options.path = std::move(path);
  options.setup = qv::setupQuorvellaDatabase;
  co_return std::make_unique<qv::BackgroundConnection>(std::move(options));
}

// A library-like database in a fresh folder: exclusive lock, rollback journal.
struct Fixture {
  Fixture() {
    qv::DatabaseSchema schema;
    schema.entities = {{QStringLiteral("songs"), qv::SchemaEntity::Kind::Table,
                        QStringLiteral("CREATE TABLE songs (id INTEGER PRIMARY KEY, title TEXT, artist TEXT, "
                                       "song_key TEXT, tempo INTEGER, chordpro_body TEXT)")}};
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    db = std::make_unique<qv::Database>([path] { return startConnection(path); }, std::move(schema));
  }
  // Waits for the close while the folder still exists; db and then dir are destroyed afterwards,
  // in reverse order of declaration.
  ~Fixture() { run(db->close()); }

  QTemporaryDir dir;
  std::unique_ptr<qv::Database> db;
};

QCoro::Task<> selectOneInSequence(qv::Database& db, int times) {
  // Each query is awaited before the next is sent, so the round trips cannot overlap and the total
  // is 1,000 full latencies.
  for (int i = 0; i < times; ++i) co_await db.select(QStringLiteral("SELECT 1"));
}

void BM_SelectOneAwaitedInSequence(benchmark::State& state) {
  Fixture f;
  run(selectOneInSequence(*f.db, 1));  // opens the file
  for (auto _ : state) run(selectOneInSequence(*f.db, 1000));
}
QV_BENCHMARK(BM_SelectOneAwaitedInSequence)->Unit(benchmark::kMillisecond);

QCoro::Task<> insertThroughOneTransaction(qv::Database& db, int rows) {
  // All the inserts share one transaction and so one commit, but each is still awaited separately.
  // The result is therefore dominated by the cost per statement, not by committing.
  auto inserting = db.transaction([rows](qv::Transaction& tx) -> QCoro::Task<> {
    for (int i = 0; i < rows; ++i) {
      auto insert = tx.customStatement(QStringLiteral("INSERT INTO songs (title, tempo) VALUES (?, ?)"),
                                       {QStringLiteral("Song %1").arg(i), i}, {QStringLiteral("songs")});
      co_await insert;
    }
  });
  co_await inserting;
}

void BM_InsertsThroughOneTransaction(benchmark::State& state) {
  Fixture f;
  // An untimed insert first, so that opening the file is not charged to the first iteration. The
  // table is not emptied between iterations: it holds 1,001 rows after the first and 2,001 after
  // the second.
  run(insertThroughOneTransaction(*f.db, 1));
  for (auto _ : state) run(insertThroughOneTransaction(*f.db, 1000));
}
QV_BENCHMARK(BM_InsertsThroughOneTransaction)->Unit(benchmark::kMillisecond);

// In the empty table SQLite numbers the rows from 1, which gives updateOneSong its row with id 1.
QCoro::Task<> fillSongs(qv::Database& db, int rows) {
  auto filling = db.transaction([rows](qv::Transaction& tx) -> QCoro::Task<> {
    const QString body = QStringLiteral("{title: A song}\n[G]Amazing [D]grace, how [Em]sweet the [C]sound\n");
    for (int i = 0; i < rows; ++i) {
      auto insert = tx.customStatement(
          QStringLiteral("INSERT INTO songs (title, artist, song_key, tempo, chordpro_body) "
                         "VALUES (?, ?, ?, ?, ?)"),
          {QStringLiteral("Song %1").arg(i), QStringLiteral("Artist"), QStringLiteral("G"), 90, body});
      co_await insert;
    }
  });
  co_await filling;
}

QCoro::Task<> updateOneSong(qv::Database& db, int tempo) {
  // Naming songs as the written table is what ties this update to the watch on the same table;
  // without it the benchmark would wait for a re-run that has no cause.
  auto update =
      db.customStatement(QStringLiteral("UPDATE songs SET tempo = ? WHERE id = 1"), {tempo}, {QStringLiteral("songs")});
  co_await update;
}

void BM_WatchRerunAfterCommit(benchmark::State& state) {
  Fixture f;
  run(fillSongs(*f.db, 4000));
  int emissions = 0;
  qsizetype rows = 0;
  auto sub = f.db->watch(QStringLiteral("SELECT * FROM songs"), {}, {QStringLiteral("songs")})
                 .listen([&](const QList<qv::ResultRow>& r) {
                   ++emissions;
                   rows = r.size();
                 });
  // Lets the watch deliver its first result before timing starts, so that the initial query is not
  // taken for a re-run.
  turnLoopUntil([&] { return emissions == 1; });
  int tempo = 100;
  for (auto _ : state) {
    // Read before the update, so an emission that arrives while the update is still being awaited
    // counts as well. Read afterwards, it would be missed and the wait below would not end.
    const int before = emissions;
    // The tempo goes up each time, so every update really changes the row.
    run(updateOneSong(*f.db, ++tempo));  // returns once COMMIT is done
    QElapsedTimer sinceCommit;
    sinceCommit.start();
    turnLoopUntil([&] { return emissions > before; });
    // The library expects seconds: 12,000,000 ns become 0.012, shown as 12 ms. Only this value
    // counts, because the benchmark is registered with UseManualTime, so the update itself stays
    // out of the result.
    state.SetIterationTime(static_cast<double>(sinceCommit.nsecsElapsed()) / 1e9);
  }
  // The size of the last emission, which shows that the re-run delivered the full table.
  state.counters["rows"] = static_cast<double>(rows);
}
QV_BENCHMARK(BM_WatchRerunAfterCommit)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
