// The batch import of a folder of 200 charts measured from the UI thread:
// 190 text files of the corpus shapes and 10 one-page PDFs, with 20
// pictures beside them, scanned (aim: 300 ms) and scanned then committed
// into a fresh library (aim: 1 s). Every new song is a transaction of its
// own, so the cost of one creation is measured apart.
#include "batch_import_bench_library.h"
#include "batch_import_corpus.h"
#include "db/app_database.h"
#include "import/batch_import_commit.h"
#include "import/batch_import_scan.h"
#include "pdf/pdf_engine.h"
#include "repositories/drift_repositories.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>

namespace {

using qv::bench::run;

const QString kBand = QStringLiteral("bench-band");

QCoro::Task<> emptyLibrary(qv::AppDatabase& db) {
  for (const char* table : {"pdf_charts", "song_art", "songs"}) {
    auto clearing =
        db.customStatement(QStringLiteral("DELETE FROM ") + QLatin1String(table), {}, {QString::fromLatin1(table)});
    co_await clearing;
  }
}

QCoro::Task<int> importFolder(const QString& folder, const qv::Repositories& repositories, qv::PdfEngine& engine,
                              bool commit) {
  const qv::IoImportFolder source(folder);
  auto scanning = qv::scanFolderForImport(kBand, source, qv::ChordNotation::standard, repositories, engine, {}, {});
  qv::BatchImportScanResult scanned = co_await scanning;
  if (!commit) co_return int(scanned.rows.size());
  qv::BatchImportCommit request{.bandId = kBand, .rows = scanned.rows, .actingUserId = QStringLiteral("me")};
  for (int i = 0; i < scanned.rows.size(); ++i) request.chosen.insert(i);
  auto committing = qv::commitBatchImport(std::move(request), repositories, engine, {});
  const qv::BatchImportCommitResult result = co_await committing;
  co_return result.importedCount;
}

// Argument 1: scan and commit; 0: the scan alone.
void BM_BatchImport200Charts(benchmark::State& state) {
  qv::bench::BatchImportBenchLibrary library(true);
  qv::PdfEngine engine;
  const bool commit = state.range(0) != 0;
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    run(emptyLibrary(*library.db));
    state.ResumeTiming();
    rows = run(importFolder(library.folder.path(), *library.repositories, engine, commit));
  }
  // Rows scanned, or songs written.
  state.counters["rows"] = rows;
}
QV_BENCHMARK(BM_BatchImport200Charts)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

// One song created in its own transaction, as the commit makes each one.
void BM_CreateOneSong(benchmark::State& state) {
  qv::bench::BatchImportBenchLibrary library(true);
  const QString chart = QString::fromUtf8(qv::test::batchImportCorpus().front());
  for (auto _ : state) {
    qv::NewSong song{
        .bandId = kBand, .title = QStringLiteral("Song"), .updatedBy = QStringLiteral("me"), .chordproBody = chart};
    run(library.repositories->songs().create(std::move(song)));
  }
}
QV_BENCHMARK(BM_CreateOneSong)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
