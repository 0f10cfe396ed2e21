#pragma once

// The batch import tests' world: a real library database in a data
// directory of its own, the repositories over it, a PDF engine and a
// folder of files to import.

#include "chordpro/notation.h"
#include "fakes/library_fixture.h"
#include "import/batch_import_commit.h"
#include "import/batch_import_scan.h"
#include "pdf/pdf_engine.h"
#include "support/temp_dir.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {
class DriftRepositories;
}

namespace qv::test {

// A PNG picture of one colour.
QByteArray testPng(QColor colour, int side = 32);

class BatchImportTest : public LibraryFixture {
 protected:
  BatchImportTest();
  ~BatchImportTest() override;
  void SetUp() override;
  void TearDown() override;

  const Repositories& repos() const;

  // The path of folder `name` in the import area, created.
  QString folder(const QString& name = QStringLiteral("Import"));
  // Writes `bytes` as `file` of folder `name` and gives its path.
  QString put(const QString& file, const QByteArray& bytes, const QString& name = QStringLiteral("Import"));

  // Scans the folder at `path`. Scan and commit record their progress
  // reports in `progress` and how often a zero-interval timer fired while
  // they ran in `timerTurns`, and its count at each report in
  // `turnsAtReport`.
  BatchImportScanResult scan(const QString& path, ChordNotation notation = ChordNotation::standard,
                             std::function<bool()> isCancelled = {});
  BatchImportScanResult scanSource(const ImportFolder& source, ChordNotation notation = ChordNotation::standard,
                                   std::function<bool()> isCancelled = {},
                                   std::function<void(int, int)> onProgress = {});

  BatchImportCommitResult commit(BatchImportCommit request);
  void undo(const QList<ImportReplacement>& replacements);

  // The data directory's path of a song file folder ("pdf_charts").
  QString dataFolder(const QString& name);

  // The row of `fileName`; fails the test when there is none.
  const BatchImportRow& rowOf(const BatchImportScanResult& result, const QString& fileName);

  // A song of kSyncedBand created through the repository.
  Song addSong(const QString& title, const QString& chart = QString(), const QString& artist = QString());

  // The song as stored; fails the test when there is none.
  Song stored(const QString& songId);

  QList<QPair<int, int>> progress;
  int timerTurns = 0;
  QList<int> turnsAtReport;
  // Whether the loop turned between every two reports.
  bool loopTurnedBetweenReports() const;
  // Limits short enough that a hostile file does not hold a test for 20 s,
  // long enough for any good file under load.
  PdfEngine engine{PdfEngineOptions{
      .limits = {.open = std::chrono::seconds(5), .text = std::chrono::seconds(5), .render = std::chrono::seconds(5)}}};

 private:
  TempDir importArea_;
  std::unique_ptr<DriftRepositories> repos_;
};

}  // namespace qv::test
