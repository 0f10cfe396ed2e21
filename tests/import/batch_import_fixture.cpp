/*
 * Gives the batch import tests a working world: a library database from LibraryFixture,
 * repositories on top of it and a temporary area to fill with files. A test writes files with
 * put(), scans them, and hands the resulting rows to commit(). Scan and commit run as tasks that
 * runTask waits for, while a timer counts how often the event loop turns. Both start by clearing
 * the shared progress records, so these describe the last run.
 */
#include "batch_import_fixture.h"

#include "records/local_identity.h"
#include "repositories/drift_repositories.h"
#include "repositories/song_repository.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTimer>

namespace qv::test {

// The format is named because a buffer has no file suffix to take it from.
QByteArray testPng(QColor colour, int side) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Defined here, where DriftRepositories is a complete type; the header just declares it, and the
// unique_ptr member needs the full type to delete it.
BatchImportTest::BatchImportTest() = default;
BatchImportTest::~BatchImportTest() = default;

void BatchImportTest::SetUp() {
  // The base class goes first because the repositories are built on its database.
  LibraryFixture::SetUp();
  LocalIdentity::instance().setUpdatedDevice(QStringLiteral("test pc"));
  repos_ = std::make_unique<DriftRepositories>(db());
}

void BatchImportTest::TearDown() {
  // Pending events run while the repositories still exist, and the repositories go before the
  // database they use.
  drainEvents();
  repos_.reset();
  LibraryFixture::TearDown();
}

const Repositories& BatchImportTest::repos() const { return *repos_; }

QString BatchImportTest::folder(const QString& name) {
  const QString path = importArea_.file(name);
  QDir().mkpath(path);
  return path;
}

QString BatchImportTest::put(const QString& file, const QByteArray& bytes, const QString& name) {
  return importArea_.write(name + u'/' + file, bytes);
}

BatchImportScanResult BatchImportTest::scan(const QString& path, ChordNotation notation,
                                            std::function<bool()> isCancelled) {
  const IoImportFolder source(path);
  return scanSource(source, notation, std::move(isCancelled));
}

namespace {

// A zero-interval timer counting its firings: the loop's turns.
class TurnCounter {
 public:
  // The count restarts at zero for each run. The lambda keeps a reference, so the counted variable
  // must outlive the timer.
  explicit TurnCounter(int& turns) {
    turns = 0;
    ticker_.setInterval(0);
    QObject::connect(&ticker_, &QTimer::timeout, [&turns] { ++turns; });
    ticker_.start();
  }

 private:
  QTimer ticker_;
};

}  // namespace

BatchImportScanResult BatchImportTest::scanSource(const ImportFolder& source, ChordNotation notation,
                                                  std::function<bool()> isCancelled,
                                                  std::function<void(int, int)> onProgress) {
  progress.clear();
  turnsAtReport.clear();
  const TurnCounter counting(timerTurns);
  auto report = [this, onProgress](int done, int total) {
    progress.append({done, total});
    // Entry i holds the turn count at progress report i.
    turnsAtReport.append(timerTurns);
    if (onProgress) onProgress(done, total);
  };
  return runTask(scanFolderForImport(kSyncedBand, source, notation, repos(), engine, std::move(isCancelled), report),
                 std::chrono::seconds(60));
}

BatchImportCommitResult BatchImportTest::commit(BatchImportCommit request) {
  progress.clear();
  turnsAtReport.clear();
  const TurnCounter counting(timerTurns);
  auto report = [this](int done, int total) {
    progress.append({done, total});
    turnsAtReport.append(timerTurns);
  };
  return runTask(commitBatchImport(std::move(request), repos(), engine, report), std::chrono::seconds(60));
}

void BatchImportTest::undo(const QList<ImportReplacement>& replacements) {
  runTask(undoImportReplacements(repos(), replacements, QStringLiteral("me")));
}

QString BatchImportTest::dataFolder(const QString& name) {
  return runTask(SongScopedFileStore::directory()) + u'/' + name;
}

Song BatchImportTest::stored(const QString& songId) {
  const std::optional<Song> song = runTask(repos().songs().getById(songId));
  if (!song) throw std::runtime_error("no song " + songId.toStdString());
  return *song;
}

// Needs a strict rise between neighbours: counts 1, 2, 5 pass, while 1, 3, 3 fail at the last
// pair. With fewer than two reports it returns true, so a test should check progress as well.
bool BatchImportTest::loopTurnedBetweenReports() const {
  for (qsizetype i = 1; i < turnsAtReport.size(); ++i) {
    if (turnsAtReport[i] <= turnsAtReport[i - 1]) return false;
  }
  return true;
}

const BatchImportRow& BatchImportTest::rowOf(const BatchImportScanResult& result, const QString& fileName) {
  for (const BatchImportRow& row : result.rows) {
    if (row.fileName() == fileName) return row;
  }
  // ADD_FAILURE does not stop the test, so the caller gets an empty row, static so that the
  // reference stays valid.
  ADD_FAILURE() << "no row for " << fileName.toStdString();
  static const BatchImportRow none;
  return none;
}

Song BatchImportTest::addSong(const QString& title, const QString& chart, const QString& artist) {
  return runTask(repos().songs().create(NewSong{.bandId = kSyncedBand,
                                                .title = title,
                                                .artist = artist,
                                                .updatedBy = QStringLiteral("me"),
                                                .chordproBody = chart}));
}

}  // namespace qv::test
