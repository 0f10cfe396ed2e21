// The song repository's heavy paths over the library database, measured
// from the UI thread with 4,000 songs of 3,000-character charts in one band:
//   watchAllSummaries, first list including mapping (aim: 50 ms);
//   its suppressed re-run after a write of the pending flag only (aim: 50 ms);
//   softDeleteMany of 1,801 ids (aim: 100 ms);
//   purgeMany of 2,000 songs with two notes each (aim: 300 ms).
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "repositories/song_repository.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <QTemporaryDir>
#include <memory>

namespace {

using qv::bench::run;
using qv::bench::turnLoopUntil;

constexpr int kSongs = 4000;
const QString kBand = QStringLiteral("b1");

// The library in a data directory of its own, with one cloud band.
struct Library {
  Library() {
    static QTemporaryDir dir;  // the data directory is resolved once per process
    qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    exec(QStringLiteral("DELETE FROM songs"));
    exec(QStringLiteral("DELETE FROM notes"));
    exec(QStringLiteral("INSERT OR IGNORE INTO bands (id, name, band_code, created_at, updated_at, updated_by) "
                        "VALUES (?, 'Band', 'C0DE42', 0, 0, 'u')"),
         {kBand});
  }
  ~Library() { run(db->close()); }

  void exec(const QString& sql, qv::SqlArgs args = {}) {
    run(db->customStatement(sql, std::move(args), {QStringLiteral("songs"), QStringLiteral("notes")}));
  }
  // `count` live songs "s<n>" of the band, 3,000-character charts, in one statement.
  void seedSongs(int count) {
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO songs (id, band_id, title, artist, tags_json, chordpro_body, updated_at, "
                        "updated_by) SELECT 's' || i, ?, 'Song ' || i, 'Artist', '[\"rock\",\"live\"]', "
                        "substr(replace(hex(zeroblob(1500)), '0', '[G]la '), 1, 3000), 1700000000, 'u' FROM n"),
         {qint64(count), kBand});
  }
  void seedNotes(int perSong, int songs) {
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, "
                        "updated_by, synced_at) SELECT 'n' || i, ?, 's' || ((i - 1) / ? + 1), 'u', 'band', 'Note', "
                        "1700000000, 'u', CASE WHEN i % 2 = 0 THEN 1700000000 END FROM n"),
         {qint64(perSong * songs), kBand, qint64(perSong)});
  }
  static QStringList ids(int count) {
    QStringList out;
    for (int i = 1; i <= count; ++i) out << QStringLiteral("s%1").arg(i);
    return out;
  }

  std::unique_ptr<qv::AppDatabase> db;
};

void BM_WatchAllSummariesFirstList(benchmark::State& state) {
  Library library;
  library.seedSongs(kSongs);
  const qv::DriftSongRepository songs(*library.db);
  for (auto _ : state) {
    qsizetype received = -1;
    auto sub =
        songs.watchAllSummaries(kBand).listen([&](const QList<qv::SongSummary>& list) { received = list.size(); });
    turnLoopUntil([&] { return received >= 0; });
    if (received != kSongs) state.SkipWithError("wrong summary count");
  }
}
QV_BENCHMARK(BM_WatchAllSummariesFirstList)->Unit(benchmark::kMillisecond);

void BM_WatchAllSummariesSuppressedRerun(benchmark::State& state) {
  Library library;
  library.seedSongs(kSongs);
  const qv::DriftSongRepository songs(*library.db);
  int lists = 0;
  int reruns = 0;
  library.db->setStatementTrace([&](const QString& sql, const qv::SqlArgs&) {
    if (sql.contains(QStringLiteral("\"autoscroll_seconds\""))) ++reruns;
  });
  auto sub = songs.watchAllSummaries(kBand).listen([&](const QList<qv::SongSummary>&) { ++lists; });
  turnLoopUntil([&] { return lists == 1; });
  int pending = 0;
  for (auto _ : state) {
    const int before = reruns;
    library.exec(QStringLiteral("UPDATE songs SET pending_sync = ? WHERE id = 's1'"), {qint64(++pending % 2)});
    turnLoopUntil([&] { return reruns > before; });
    // Issued after the re-run, so it ends after the re-run's rows were compared.
    run(library.db->select(QStringLiteral("SELECT 1")));
  }
  if (lists != 1) state.SkipWithError("a pending-flag write passed a new list on");
  library.db->setStatementTrace({});
}
QV_BENCHMARK(BM_WatchAllSummariesSuppressedRerun)->Unit(benchmark::kMillisecond);

void BM_SoftDeleteMany1801(benchmark::State& state) {
  Library library;
  library.seedSongs(kSongs);
  const qv::DriftSongRepository songs(*library.db);
  const QStringList ids = Library::ids(1801);
  for (auto _ : state) {
    state.PauseTiming();
    library.exec(QStringLiteral("UPDATE songs SET deleted = 0"));
    state.ResumeTiming();
    run(songs.softDeleteMany(ids, QStringLiteral("u")));
  }
}
QV_BENCHMARK(BM_SoftDeleteMany1801)->Unit(benchmark::kMillisecond);

void BM_PurgeMany2000WithTwoNotesEach(benchmark::State& state) {
  Library library;
  const qv::DriftSongRepository songs(*library.db, [] { return std::optional<QString>(QStringLiteral("u")); });
  const QStringList ids = Library::ids(2000);
  for (auto _ : state) {
    state.PauseTiming();
    library.exec(QStringLiteral("DELETE FROM settings WHERE key LIKE 'sync.purged.%'"));
    library.seedSongs(2000);
    library.seedNotes(2, 2000);
    state.ResumeTiming();
    run(songs.purgeMany(ids));
    state.PauseTiming();
    library.exec(QStringLiteral("DELETE FROM notes"));
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_PurgeMany2000WithTwoNotesEach)->Unit(benchmark::kMillisecond);

}  // namespace
