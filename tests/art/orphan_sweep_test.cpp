// The orphan sweep of the song-file stores: which files of a folder count
// as the store's, which key each has, and that files this run wrote are
// spared while their rows may still be on their way.
#include "art/pdf_chart_store.h"
#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "core/file_system.h"
#include "fakes/library_database_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class OrphanSweepTest : public LibraryDatabaseTest {
 protected:
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    dataDir = runTask(SongScopedFileStore::directory());
  }

  SongArtStore artStore() { return SongArtStore(DriftSongArtRepository::of(db())); }
  QString path(const QString& relative) const { return dataDir + u'/' + relative; }
  void write(const QString& relative) const {
    createFolder(QFileInfo(path(relative)).absolutePath());
    QFile file(path(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
  }
  bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }
  // A moment after the file times just written, and the next one's.
  static QDateTime pastNow() {
    QThread::msleep(30);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QThread::msleep(30);
    return now;
  }
  // Later than every file of the test: only the keys decide.
  static QDateTime anyAge() { return QDateTime::currentDateTimeUtc().addSecs(3600); }

  QString dataDir;
};

TEST_F(OrphanSweepTest, AFolderNeverCreatedGivesZeroAndStaysAbsent) {
  EXPECT_EQ(runTask(artStore().deleteOrphanFiles({}, anyAge())), 0);
  EXPECT_FALSE(exists(u"song_art"_s));
}

TEST_F(OrphanSweepTest, OnlyPlainFilesWithTheExtensionInAnyCaseAndAnUnkeptKeyGo) {
  const struct {
    QString name;
    bool deleted;
  } files[] = {
      {u"keep.jpg"_s, false},  {u"ABC.JPG"_s, true},  // the extension in any case; the key ABC
      {u"a.b.jpg"_s, false},                          // the key a.b is kept
      {u"c.d.jpg"_s, true},                           // the key c.d is not
      {u"Keep2.Jpg"_s, false},                        // the key as it stands on disk
      {u"keep2.jpg"_s, true},  {u"x.jpg.bak"_s, false}, {u"y.png"_s, false}, {u"jpg"_s, false},
  };
  for (const auto& f : files) write(u"song_art/"_s + f.name);
  createFolder(path(u"song_art/old.jpg"_s));
  write(u"song_art/nested/deep.jpg"_s);

  const qint64 deleted = runTask(artStore().deleteOrphanFiles({u"keep"_s, u"a.b"_s, u"Keep2"_s, u"ABc"_s}, anyAge()));

  EXPECT_EQ(deleted, 3);
  for (const auto& f : files) EXPECT_EQ(exists(u"song_art/"_s + f.name), !f.deleted) << f.name.toStdString();
  EXPECT_TRUE(QFileInfo(path(u"song_art/old.jpg"_s)).isDir());
  EXPECT_TRUE(exists(u"song_art/nested/deep.jpg"_s)) << "sub-folders are not entered";
}

TEST_F(OrphanSweepTest, EachStoreSweepsOnlyItsOwnFolderAndExtension) {
  write(u"pdf_charts/s1.PDF"_s);
  write(u"pdf_charts/s2.pdf"_s);
  write(u"pdf_charts/s3.jpg"_s);
  write(u"song_art/s1.jpg"_s);
  const PdfChartStore pdfStore{DriftPdfChartRepository(db())};

  EXPECT_EQ(runTask(pdfStore.deleteOrphanFiles({u"s2"_s}, anyAge())), 1);

  EXPECT_FALSE(exists(u"pdf_charts/s1.PDF"_s));
  EXPECT_TRUE(exists(u"pdf_charts/s2.pdf"_s));
  EXPECT_TRUE(exists(u"pdf_charts/s3.jpg"_s));
  EXPECT_TRUE(exists(u"song_art/s1.jpg"_s));
}

TEST_F(OrphanSweepTest, AFileChangedSinceTheSweepsStartIsSparedUntilALaterRun) {
  // GIVEN an orphan of an earlier run, and then files this run writes,
  // one of them copied with an old modification time
  write(u"song_art/earlier.jpg"_s);
  const QDateTime runStart = pastNow();
  write(u"song_art/written-now.jpg"_s);
  write(u"song_art/copied.jpg"_s);
  QFile copied(path(u"song_art/copied.jpg"_s));
  ASSERT_TRUE(copied.open(QIODevice::ReadWrite));
  ASSERT_TRUE(copied.setFileTime(runStart.addDays(-30), QFileDevice::FileModificationTime));
  copied.close();

  // WHEN the sweep runs with none of them kept
  const qint64 deleted = runTask(artStore().deleteOrphanFiles({}, runStart));

  // THEN only the earlier run's orphan goes: the status change of the copy
  // is recent although its content is old
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(exists(u"song_art/earlier.jpg"_s));
  EXPECT_TRUE(exists(u"song_art/written-now.jpg"_s));
  EXPECT_TRUE(exists(u"song_art/copied.jpg"_s));

  // AND the next run, which started after them, deletes them
  EXPECT_EQ(runTask(artStore().deleteOrphanFiles({}, anyAge())), 2);
}

TEST_F(OrphanSweepTest, ByDefaultEveryFileThisProcessWroteIsSpared) {
  EXPECT_LE(SongScopedFileStore::processStartTime(), QDateTime::currentDateTimeUtc());
  EXPECT_EQ(SongScopedFileStore::processStartTime(), SongScopedFileStore::processStartTime());
  write(u"song_art/orphan.jpg"_s);

  EXPECT_EQ(runTask(artStore().deleteOrphanFiles({})), 0);

  EXPECT_TRUE(exists(u"song_art/orphan.jpg"_s));
}

}  // namespace
