// The page check start-up runs before it trusts the library: PRAGMA
// quick_check over a library of 4,000 songs with charts of a typical length
// (about 1.5 KB each), the file warm in the page cache as it is at start-up
// (aim: 50 ms).
#include "db/migration.h"
#include "db/migrations/library_schema.h"
#include "db/sqlite_connection.h"

#include <benchmark/benchmark.h>
#include <QTemporaryDir>

namespace {

void fillLibrary(const QString& path, int songs) {
  qv::SqliteConnection connection;
  connection.open(path);
  qv::runOpeningMigration(connection, qv::quorvellaSchema());
  QString chart = QStringLiteral("{title: A song}\n{key: G}\n{tempo: 92}\n{start_of_verse}\n");
  while (chart.size() < 1500) chart += QStringLiteral("[G]Amazing [D]grace, how [Em]sweet the [C]sound\n");
  chart += QStringLiteral("{end_of_verse}\n");
  connection.executeScript(QStringLiteral("BEGIN"));
  for (int i = 0; i < songs; ++i) {
    connection.execute(QStringLiteral("INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, "
                                      "chordpro_body, tags_json) VALUES (?, 'band', ?, 'Artist', 1700000000, 'u', ?, "
                                      "'[\"rock\"]')"),
                       {QStringLiteral("song-%1").arg(i), QStringLiteral("Song %1").arg(i), chart});
  }
  connection.executeScript(QStringLiteral("COMMIT"));
}

void BM_QuickCheckOf4000Songs(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("quorvella.sqlite"));
  fillLibrary(path, 4000);
  qv::SqliteConnection connection;
  connection.open(path);
  for (auto _ : state) {
    const auto rows = connection.select(QStringLiteral("PRAGMA quick_check(5)"));
    if (rows.size() != 1 || rows.front().values().front().toText() != QStringLiteral("ok")) {
      state.SkipWithError("the check found damage");
      break;
    }
  }
}
BENCHMARK(BM_QuickCheckOf4000Songs)->Unit(benchmark::kMillisecond);

}  // namespace
