/*
 * Exercises the on-disk art cache against a temporary folder and a fake clock. The cache is
 * reached through the global artDiskCache(), which initArtDiskCache points at a data folder, so
 * the fixture initialises it anew before each of its tests. Entries are planted directly as files
 * with chosen sizes and times, then the tests look at what lookups, stores and sweeps leave in the
 * folder.
 */
#include "reference/art_disk_cache.h"

#include "core/clock.h"
#include "core/exit_flag.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

using namespace qv;
using namespace qv::test;

namespace {

const QString kUrl = QStringLiteral("https://i.scdn.co/image/ab67616d00001e02cover");

// Stores `a` and `b` in turn under kUrl, ten times each.
QCoro::Task<> putAlternately(QByteArray a, QByteArray b, bool* writing) {
  for (int i = 0; i < 20; ++i) {
    // Even rounds store b and odd rounds a, so the first store already changes an entry that holds
    // a.
    auto storing = artDiskCache().put(kUrl, i % 2 ? a : b);
    co_await storing;
  }
  *writing = false;
}

class ArtDiskCacheTest : public testing::Test {
 protected:
  // This must also create the art_cache folder, since place() opens files in it without making it.
  void SetUp() override { runTask(initArtDiskCache(data.path())); }

  QString folder() const { return data.file(QStringLiteral("art_cache")); }
  QString entryPath(const QString& key) const { return folder() + u'/' + ArtDiskCache::entryName(key); }
  static std::optional<QString> cached(const QString& key) { return runTask(artDiskCache().cachedFile(key)); }
  static void put(const QString& key, const QByteArray& bytes) { runTask(artDiskCache().put(key, bytes)); }
  // A file that can't be opened reads as empty, so a test comparing contents also fails when the
  // entry is missing.
  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // A file of `size` bytes (sparse beyond its first) last modified at `modified`.
  static void place(const QString& path, qint64 size, const QDateTime& modified) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
    // The time is set last because writing or resizing the file would change it. A failed ASSERT
    // here leaves only this helper, not the calling test.
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
  }
  QStringList namesLeft() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

  TempDir data;
  FakeClock clock{QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)};
  // Built from `clock`, so it has to be declared after it.
  ScopedAppClock useClock{clock};
};

TEST_F(ArtDiskCacheTest, AnEntryIsNamedByTheSha1OfTheUrlAndHoldsTheBytesUnchanged) {
  const QString expected =
      QString::fromLatin1(QCryptographicHash::hash(kUrl.toUtf8(), QCryptographicHash::Sha1).toHex());
  EXPECT_EQ(ArtDiskCache::entryName(kUrl), expected);
  EXPECT_EQ(expected.size(), 40);
  EXPECT_EQ(expected, expected.toLower());

  // The byte 0x89 is not valid text on its own, so any conversion on the way to disk would show.
  // The length 10 is that byte plus the nine of "PNG bytes".
  put(kUrl, QByteArray("\x89PNG bytes", 10));

  EXPECT_EQ(namesLeft(), QStringList{expected});
  EXPECT_EQ(cached(kUrl), entryPath(kUrl));
  EXPECT_EQ(read(entryPath(kUrl)), QByteArray("\x89PNG bytes", 10));
  runTask(artDiskCache().remove(kUrl));
  EXPECT_EQ(cached(kUrl), std::nullopt);
  runTask(artDiskCache().remove(kUrl));  // a missing entry is fine
}

TEST_F(ArtDiskCacheTest, AnEmptyFileIsAbsentAndEmptyBytesAreNotStored) {
  place(entryPath(kUrl), 0, clock.nowUtc());
  EXPECT_EQ(cached(kUrl), std::nullopt);

  // The planted file is removed first, so an empty folder afterwards proves that the put wrote
  // nothing.
  QFile::remove(entryPath(kUrl));
  put(kUrl, QByteArray());
  EXPECT_TRUE(namesLeft().isEmpty());
}

TEST_F(ArtDiskCacheTest, AnEntryUnusedFor12HoursIsTouchedToNowAndAYoungerOneKeepsItsTime) {
  const QString old = QStringLiteral("https://old");
  const QString recent = QStringLiteral("https://recent");
  const QDateTime now = clock.nowUtc();
  place(entryPath(old), 10, now.addSecs(-13 * 3600));
  place(entryPath(recent), 10, now.addSecs(-11 * 3600));

  EXPECT_EQ(cached(old), entryPath(old));
  EXPECT_EQ(cached(recent), entryPath(recent));

  // The lookup returns before the new time is necessarily on disk, so the test waits for it.
  // Draining the thread pool afterwards gives a wrong touch of the younger entry time to land
  // before its time is checked.
  pumpUntil([&] { return QFileInfo(entryPath(old)).lastModified() == now; });
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_EQ(QFileInfo(entryPath(recent)).lastModified(), now.addSecs(-11 * 3600));
}

TEST_F(ArtDiskCacheTest, APutReplacesTheEntryWholeAndLeavesNoPartFile) {
  // The second value is far shorter than the first, so bytes left over from the old entry would
  // show.
  put(kUrl, QByteArray(300000, 'a'));
  put(kUrl, QByteArray("new"));
  EXPECT_EQ(read(entryPath(kUrl)), QByteArray("new"));
  EXPECT_EQ(namesLeft(), QStringList{ArtDiskCache::entryName(kUrl)});
}

TEST_F(ArtDiskCacheTest, AReaderSeesTheOldOrTheWholeNewEntryWhileWritesRun) {
  const QByteArray first(1 << 20, 'a');
  const QByteArray second(1 << 20, 'b');
  put(kUrl, first);
  bool writing = true;
  // The task runs until its first wait and then goes on only when the loop below processes events,
  // so reads fall between the steps of the writes.
  QCoro::Task<> writes = putAlternately(first, second, &writing);
  int reads = 0;
  while (writing) {
    const QByteArray seen = read(entryPath(kUrl));
    EXPECT_TRUE(seen == first || seen == second) << "read " << seen.size() << " bytes";
    ++reads;
    QCoreApplication::processEvents();
  }
  // Without this the test could pass when every write finished before a single read.
  EXPECT_GT(reads, 1);
  EXPECT_EQ(namesLeft(), QStringList{ArtDiskCache::entryName(kUrl)});
}

TEST_F(ArtDiskCacheTest, SweepTrimsTheCountToEightyPercentOldestFirst) {
  const QDateTime start = clock.nowUtc().addDays(-30);
  for (int i = 0; i < 2001; ++i)
    place(folder() + QStringLiteral("/entry%1").arg(i, 4, 10, QChar(u'0')), 8, start.addSecs(i));
  place(folder() + QStringLiteral("/entry0000.123.part"), 8, start);

  // 2001 entries come down to 1600, which is 80 percent of 2000, so the 401 oldest go: entry0000
  // to entry0400. The part file goes too but is not in the count.
  EXPECT_EQ(runTask(artDiskCache().sweep(), std::chrono::seconds(60)), 401);

  const QStringList left = namesLeft();
  ASSERT_EQ(left.size(), 1600);
  EXPECT_EQ(left.first(), QStringLiteral("entry0401"));
  EXPECT_EQ(left.last(), QStringLiteral("entry2000"));
}

TEST_F(ArtDiskCacheTest, SweepTrimsTheBytesToEightyPercentAndRemovesLeftoverParts) {
  const QDateTime start = clock.nowUtc().addDays(-30);
  // Each file is 1572864 bytes, so the hundred together hold 150 MiB.
  const qint64 size = 150LL * 1024 * 1024 / 100;
  for (int i = 0; i < 100; ++i)
    place(folder() + QStringLiteral("/big%1").arg(i, 3, 10, QChar(u'0')), size, start.addSecs(i));
  place(folder() + QStringLiteral("/big000.1.part"), 10, start);
  place(folder() + QStringLiteral("/big050.2.part"), 10, start);

  const int deleted = runTask(artDiskCache().sweep());

  const QStringList left = namesLeft();
  qint64 total = 0;
  for (const QString& name : left) total += QFileInfo(folder() + u'/' + name).size();
  // 107374182 is 80 percent of 128 MiB, rounded down. It has room for 68 files (106954752 bytes)
  // but not 69 (108527616), so 32 are deleted.
  EXPECT_LE(total, 107374182);
  EXPECT_GT(total + size, 107374182) << "deleted more than needed";
  EXPECT_EQ(deleted, 100 - left.size());
  EXPECT_TRUE(left.filter(QStringLiteral(".part")).isEmpty());
  // Names and times rise together, so the first survivor's number equals the count deleted: big032
  // after 32.
  EXPECT_EQ(left.first(), QStringLiteral("big%1").arg(deleted, 3, 10, QChar(u'0')));

  // Within the limits only leftovers go, and they are not counted.
  place(folder() + QStringLiteral("/big099.3.part"), 10, start);
  EXPECT_EQ(runTask(artDiskCache().sweep()), 0);
  EXPECT_EQ(namesLeft(), left);
}

TEST_F(ArtDiskCacheTest, OnceExitBeganNothingIsStoredOrSwept) {
  // A sweep that ran would remove this leftover, so finding it at the end shows that the sweep did
  // nothing.
  place(folder() + QStringLiteral("/x.1.part"), 10, clock.nowUtc());
  setExitInFlight();
  put(kUrl, QByteArray("bytes"));
  EXPECT_EQ(runTask(artDiskCache().sweep()), 0);
  // The flag is global, so it has to be reset or the tests that follow would store nothing.
  resetExitInFlightForTesting();
  EXPECT_EQ(namesLeft(), QStringList{QStringLiteral("x.1.part")});
}

// This test doesn't use the fixture because the plain file must take the folder's name before the
// cache is initialised. Later calls then do nothing and report no error, and the file is left in
// place.
TEST(ArtDiskCacheOff, AFileWhereTheFolderShouldBeSwitchesTheCacheOff) {
  TempDir data;
  data.write(QStringLiteral("art_cache"), "not a folder");

  runTask(initArtDiskCache(data.path()));
  runTask(artDiskCache().put(kUrl, QByteArray("bytes")));

  EXPECT_EQ(runTask(artDiskCache().cachedFile(kUrl)), std::nullopt);
  EXPECT_EQ(runTask(artDiskCache().sweep()), 0);
  EXPECT_EQ(QDir(data.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("art_cache")});
}

}  // namespace
