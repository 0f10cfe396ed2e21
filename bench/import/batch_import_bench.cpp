// The batch import of a folder of 200 charts measured from the UI thread:
// 190 text files of the corpus shapes and 10 one-page PDFs, with 20
// pictures beside them, scanned (aim: 300 ms) and scanned then committed
// into a fresh library (aim: 1 s). Every new song is a transaction of its
// own, so the cost of one creation is measured apart.
#include "batch_import_corpus.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "import/batch_import_commit.h"
#include "import/batch_import_scan.h"
#include "pdf/pdf_engine.h"
#include "repositories/drift_repositories.h"
#include "support/bench_runner.h"
#include "support/test_pdf.h"

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

using qv::bench::run;

const QString kBand = QStringLiteral("bench-band");

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    qv::bench::failRun(QStringLiteral("cannot write ") + path);
  }
}

QByteArray picture(int hue) {
  QImage image(256, 256, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(hue, 180, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The folder of 200 charts and 20 pictures. The corpus's charts at the
// limit are cut to a common chart's length at a line end, so that every
// file is imported.
void writeFolder(const QString& folder) {
  QList<QByteArray> corpus = qv::test::batchImportCorpus();
  for (QByteArray& chart : corpus) {
    if (chart.size() > 3000) chart.truncate(chart.lastIndexOf('\n', 3000) + 1);
  }
  for (int i = 0; i < 190; ++i) {
    writeFile(folder + QStringLiteral("/Chart %1.cho").arg(i), corpus[i % corpus.size()]);
  }
  const QStringList lines{QStringLiteral("G       C        D"), QStringLiteral("Walking down the road again"),
                          QStringLiteral("Am      F"), QStringLiteral("Singing all the way home")};
  const QByteArray pdf = qv::test::writeTestPdf({qv::test::testPdfPageOfLines(lines)});
  for (int i = 0; i < 10; ++i) writeFile(folder + QStringLiteral("/Printed %1.pdf").arg(i), pdf);
  for (int i = 0; i < 20; ++i) writeFile(folder + QStringLiteral("/Chart %1.png").arg(i * 9), picture(i * 18));
}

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

struct Library {
  QTemporaryDir data;
  QTemporaryDir folder;
  std::unique_ptr<qv::AppDatabase> db;
  std::unique_ptr<qv::DriftRepositories> repositories;

  Library() {
    qputenv("QUORVELLA_DATA_DIR", data.path().toUtf8());
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    repositories = std::make_unique<qv::DriftRepositories>(*db);
    writeFolder(folder.path());
  }
  ~Library() {
    repositories.reset();
    run(db->close());
  }
};

// Argument 1: scan and commit; 0: the scan alone.
void BM_BatchImport200Charts(benchmark::State& state) {
  Library library;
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
  Library library;
  const QString chart = QString::fromUtf8(qv::test::batchImportCorpus().front());
  for (auto _ : state) {
    qv::NewSong song{
        .bandId = kBand, .title = QStringLiteral("Song"), .updatedBy = QStringLiteral("me"), .chordproBody = chart};
    run(library.repositories->songs().create(std::move(song)));
  }
}
QV_BENCHMARK(BM_CreateOneSong)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
