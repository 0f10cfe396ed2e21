#pragma once

// What the batch import benchmarks share: the folder of 200 charts (190
// text files of the corpus shapes and 10 one-page PDFs, optionally with 20
// pictures beside them) and a fresh library to import it into.

#include "batch_import_corpus.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "repositories/drift_repositories.h"
#include "support/bench_runner.h"
#include "support/test_pdf.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

namespace qv::bench {

inline void writeBatchImportBenchFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    failRun(QStringLiteral("cannot write ") + path);
  }
}

inline QByteArray batchImportBenchPicture(int hue) {
  QImage image(256, 256, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(hue, 180, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The corpus's charts at the limit are cut to a common chart's length at a
// line end, so that every file is imported.
inline void writeBatchImportBenchFolder(const QString& folder, bool withPictures) {
  QList<QByteArray> corpus = test::batchImportCorpus();
  for (QByteArray& chart : corpus) {
    if (chart.size() > 3000) chart.truncate(chart.lastIndexOf('\n', 3000) + 1);
  }
  for (int i = 0; i < 190; ++i) {
    writeBatchImportBenchFile(folder + QStringLiteral("/Chart %1.cho").arg(i), corpus[i % corpus.size()]);
  }
  const QStringList lines{QStringLiteral("G       C        D"), QStringLiteral("Walking down the road again"),
                          QStringLiteral("Am      F"), QStringLiteral("Singing all the way home")};
  const QByteArray pdf = test::writeTestPdf({test::testPdfPageOfLines(lines)});
  for (int i = 0; i < 10; ++i) writeBatchImportBenchFile(folder + QStringLiteral("/Printed %1.pdf").arg(i), pdf);
  if (!withPictures) return;
  for (int i = 0; i < 20; ++i) {
    writeBatchImportBenchFile(folder + QStringLiteral("/Chart %1.png").arg(i * 9), batchImportBenchPicture(i * 18));
  }
}

// A library of its own in a temporary data folder, and the folder to import.
struct BatchImportBenchLibrary {
  QTemporaryDir data;
  QTemporaryDir folder;
  std::unique_ptr<AppDatabase> db;
  std::shared_ptr<DriftRepositories> repositories;

  explicit BatchImportBenchLibrary(bool withPictures) {
    qputenv("QUORVELLA_DATA_DIR", data.path().toUtf8());
    db = AppDatabase::connect(quorvellaSchema());
    repositories = std::make_shared<DriftRepositories>(*db);
    writeBatchImportBenchFolder(folder.path(), withPictures);
  }
  ~BatchImportBenchLibrary() {
    repositories.reset();
    run(db->close());
  }
};

}  // namespace qv::bench
