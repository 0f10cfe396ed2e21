// The band-wide purge over the library database, measured from the UI
// thread: purgeBandLocally of a band holding 4,000 songs of 3,000-character
// charts, each with a PDF chart and artwork row, 400 setlists and 8,000
// notes, beside a second band of the same size that stays (aim: 1 s).
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "repositories/drift_repositories.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <QTemporaryDir>

namespace {

using qv::bench::run;

// Fills two bands with rows of the same shape through raw SQL, then times the removal of one of
// them. Each statement takes the band's id as its single argument, so the same seeding serves both
// bands and the id prefix keeps their rows apart. The kept band is seeded once before the loop,
// the purged one anew in every untimed pause.
QCoro::Task<> execOn(qv::AppDatabase& db, QString sql, QString band) {
  auto statement = db.customStatement(std::move(sql), qv::SqlArgs{std::move(band)});
  co_await statement;
}

void seedBand(qv::AppDatabase& db, const QString& band) {
  // Songs must come before the two statements that select from them by band_id. The chart text
  // starts as 3,000 zeros, each replaced by six characters, and is cut back to 3,000. Notes go two
  // to a song: 1 and 2 to s1, 7,999 and 8,000 to s4000.
  const QStringList statements{
      QStringLiteral("INSERT INTO bands (id, name, band_code, created_at, updated_at, updated_by) "
                     "VALUES (?1, 'Band', 'C0DE42', 0, 0, 'u')"),
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                     "INSERT INTO songs (id, band_id, title, artist, chordpro_body, updated_at, updated_by) "
                     "SELECT ?1 || '-s' || i, ?1, 'Song ' || i, 'Artist', "
                     "substr(replace(hex(zeroblob(1500)), '0', '[G]la '), 1, 3000), 1700000000, 'u' FROM n"),
      QStringLiteral("INSERT INTO pdf_charts (song_id, file_name, byte_size, updated_at) "
                     "SELECT id, 'c.pdf', 1, 0 FROM songs WHERE band_id = ?1"),
      QStringLiteral("INSERT INTO song_art (song_id, file_name, byte_size, updated_at) "
                     "SELECT id, 'a.jpg', 1, 0 FROM songs WHERE band_id = ?1"),
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                     "INSERT INTO setlists (id, band_id, name, updated_at, updated_by) "
                     "SELECT ?1 || '-l' || i, ?1, 'Set ' || i, 1700000000, 'u' FROM n"),
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8000) "
                     "INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, updated_by) "
                     "SELECT ?1 || '-n' || i, ?1, ?1 || '-s' || ((i - 1) / 2 + 1), 'u', 'band', 'Note', "
                     "1700000000, 'u' FROM n"),
  };
  for (const QString& sql : statements) run(execOn(db, sql, band));
}

void BM_PurgeBandLocally(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
  auto db = qv::AppDatabase::connect(qv::quorvellaSchema());
  const qv::DriftRepositories repositories(*db);
  seedBand(*db, QStringLiteral("kept"));
  for (auto _ : state) {
    state.PauseTiming();
    // This inserts the same ids on every pass, so it relies on the previous purge having cleared
    // them.
    seedBand(*db, QStringLiteral("purged"));
    state.ResumeTiming();
    run(repositories.purgeBandLocally(QStringLiteral("purged")));
  }
  run(db->close());
}
// The fixed count stops the benchmark library from choosing its own, which would repeat the
// untimed seeding just as often.
QV_BENCHMARK(BM_PurgeBandLocally)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
