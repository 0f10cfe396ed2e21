// The first-run seeding measured from the UI thread: seedFirstRunBands and
// its artwork step (20 pictures re-encoded and attached, two logos) into a
// database emptied before each run (aim: 300 ms).
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "import/tour_library.h"
#include "repositories/drift_repositories.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <QTemporaryDir>

namespace {

using qv::bench::run;

QCoro::Task<> emptyLibrary(qv::AppDatabase& db) {
  for (const char* table : {"setlists", "song_art", "songs", "bands"}) {
    auto clearing =
        db.customStatement(QStringLiteral("DELETE FROM ") + QLatin1String(table), {}, {QString::fromLatin1(table)});
    co_await clearing;
  }
}

QCoro::Task<> seed(const qv::DriftRepositories& repositories, bool withArt) {
  auto seeding = qv::seedFirstRunBands(repositories, QStringLiteral("local-user"));
  const qv::FirstRunBands bands = co_await seeding;
  if (!withArt) co_return;
  auto attaching = bands.attachArt();
  co_await attaching;
}

// Argument 1: with the artwork step; 0: the rows alone, to tell the two
// apart.
void BM_SeedFirstRunBands(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
  auto db = qv::AppDatabase::connect(qv::quorvellaSchema());
  const qv::DriftRepositories repositories(*db);
  for (auto _ : state) {
    state.PauseTiming();
    run(emptyLibrary(*db));
    state.ResumeTiming();
    run(seed(repositories, state.range(0) != 0));
  }
  run(db->close());
}
QV_BENCHMARK(BM_SeedFirstRunBands)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
