// The library schema's two heavy paths, measured from the UI thread:
//   opening a version-1 file of 4,000 songs with 3,000-character charts (one
//   in ten with a capo directive, half with sync bases holding tag colours),
//   400 setlists, 8,000 notes and 10 deleted bands, migrated to 24 (aim: 1 s);
//   selecting the 4,000 songs (with those charts) and mapping them into
//   SongData (aim: 40 ms).
#include "db/background_connection.h"
#include "db/database.h"
#include "db/migrations/library_schema.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "schema_at_version.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {

using qv::bench::run;

constexpr int kSongs = 4000;

QCoro::Task<std::unique_ptr<qv::BackgroundConnection>> startConnection(QString path) {
  qv::ConnectionOptions options;
  options.path = std::move(path);
  co_return std::make_unique<qv::BackgroundConnection>(std::move(options));
}

std::unique_ptr<qv::Database> openLibrary(const QString& path) {
  return std::make_unique<qv::Database>([path] { return startConnection(path); }, qv::quorvellaSchema());
}

// A chart of 3,000 characters; every tenth declares a capo.
QString chart(int i) {
  QString text = i % 10 == 0 ? QStringLiteral("{title: Song}\n{capo: 2}\n") : QStringLiteral("{title: Song}\n");
  while (text.size() < 3000) text += QStringLiteral("[G]Amazing [D/F#]grace, how [Em]sweet the [C]sound\n");
  return text.left(3000);
}

QStringList librarySeed() {
  QStringList seed{QStringLiteral("BEGIN")};
  for (int band = 0; band < 10; ++band) {
    seed << QStringLiteral(
                "INSERT INTO bands (id, name, band_code, created_at, updated_at, updated_by, deleted) "
                "VALUES ('b%1', 'Band', 'C%1', 1, 1700000000, 'u1', %2)")
                .arg(band)
                .arg(band < 5 ? 1 : 0);
  }
  for (int i = 0; i < kSongs; ++i) {
    const QString base = i % 2 == 0 ? QStringLiteral("'{\"title\":\"Song\",\"tagColors\":\"{\\\"jazz\\\":4}\"}'")
                                    : QStringLiteral("NULL");
    seed << QStringLiteral(
                "INSERT INTO songs (id, band_id, title, artist, chordpro_body, updated_at, updated_by, "
                "deleted, sync_base_json) VALUES ('s%1', 'b%2', 'Song %1', 'Artist', '%3', 1700000000, "
                "'u1', %4, %5)")
                .arg(i)
                .arg(i % 10)
                .arg(chart(i))
                .arg(i % 10 < 5 ? 1 : 0)
                .arg(base);
  }
  for (int i = 0; i < 400; ++i) {
    seed << QStringLiteral(
                "INSERT INTO setlists (id, band_id, name, updated_at, updated_by) "
                "VALUES ('l%1', 'b%2', 'Set', 1700000000, 'u1')")
                .arg(i)
                .arg(i % 10);
  }
  for (int i = 0; i < 2 * kSongs; ++i) {
    seed << QStringLiteral(
                "INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, "
                "updated_by) VALUES ('n%1', 'b%2', 's%3', 'u1', 'band', 'Note', 1700000000, 'u1')")
                .arg(i)
                .arg(i % 10)
                .arg(i / 2);
  }
  seed << QStringLiteral("COMMIT");
  return seed;
}

void BM_MigrateVersion1Library(benchmark::State& state) {
  QTemporaryDir dir;
  const QString original = dir.filePath(QStringLiteral("v1.sqlite"));
  // Sync bases as a file may hold them before the step that adds the column.
  qv::test::schemaAtVersion(original, 1,
                            {.heldColumns = {QStringLiteral("songs.sync_base_json")}, .seed = librarySeed()});
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString path = dir.filePath(QStringLiteral("copy%1.sqlite").arg(round++));
    QFile::copy(original, path);
    auto db = openLibrary(path);
    state.ResumeTiming();
    benchmark::DoNotOptimize(run(db->select(QStringLiteral("PRAGMA user_version"))));
    state.PauseTiming();
    run(db->close());
    QFile::remove(path);
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_MigrateVersion1Library)->Unit(benchmark::kMillisecond)->Iterations(5);

QCoro::Task<> insertSongs(qv::Database& db) {
  co_await db.transaction([](qv::Transaction& tx) -> QCoro::Task<> {
    const auto& songs = qv::libraryTables().songs;
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1700000000);
    for (int i = 0; i < kSongs; ++i) {
      auto song = qv::SongsCompanion::insert(QStringLiteral("s%1").arg(i), QStringLiteral("b1"),
                                             QStringLiteral("Song %1").arg(i), QStringLiteral("Artist"), stamp,
                                             QStringLiteral("u1"));
      song.chordproBody = chart(i);
      song.songKey = std::optional<QString>(QStringLiteral("G"));
      song.createdAt = std::optional<QDateTime>(stamp);
      co_await qv::insertRow(tx, songs, song);
    }
  });
}

void BM_SelectAndMapSongs(benchmark::State& state) {
  QTemporaryDir dir;
  auto db = openLibrary(dir.filePath(QStringLiteral("songs.sqlite")));
  run(insertSongs(*db));
  for (auto _ : state) {
    const auto rows = run(qv::selectRows(*db, qv::libraryTables().songs));
    if (rows.size() != kSongs) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(rows);
  }
  run(db->close());
}
QV_BENCHMARK(BM_SelectAndMapSongs)->Unit(benchmark::kMillisecond);

// The UI thread's share alone: mapping rows already fetched. Local-time
// conversion dominates it where TZ is unset (glibc then checks the zone file
// at every conversion).
void BM_MapSongRows(benchmark::State& state) {
  QTemporaryDir dir;
  auto db = openLibrary(dir.filePath(QStringLiteral("songs.sqlite")));
  run(insertSongs(*db));
  const auto& songs = qv::libraryTables().songs;
  const auto rows = run(db->select(QStringLiteral("SELECT ") + songs.columnsSql() + QStringLiteral(" FROM songs")));
  for (auto _ : state) benchmark::DoNotOptimize(songs.mapAll(rows));
  run(db->close());
}
QV_BENCHMARK(BM_MapSongRows)->Unit(benchmark::kMillisecond);

}  // namespace
