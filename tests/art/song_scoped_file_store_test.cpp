/*
 * Exercises the song art files kept in a song_art folder under the data directory: their paths,
 * reads, copies and deletions on a real file system. SetUp takes the repository from the open
 * database and resolves the data directory, and the tests build a SongArtStore on that repository.
 * Files are planted and inspected through write, read and artPath instead of the store, so the
 * expected state does not depend on the code being tested. Store calls that return tasks are run
 * to their end with runTask, which also brings their exceptions into the test.
 */
#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "core/errors.h"
#include "core/file_system.h"
#include "fakes/library_database_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace qv;
using namespace qv::test;

namespace {

class SongScopedFileStoreTest : public LibraryDatabaseTest {
 protected:
  void SetUp() override {
    // The base setup comes first because db() and the data directory are used straight after it.
    LibraryDatabaseTest::SetUp();
    art = DriftSongArtRepository::of(db());
    dataDir = runTask(SongScopedFileStore::directory());
  }

  SongArtStore store() const { return SongArtStore(art); }
  QString artPath(const QString& name) const { return dataDir + QStringLiteral("/song_art/") + name; }

  // Creates missing parent folders, so a test can name a nested path directly, and truncates an
  // existing file. A failed open leaves only this helper, since ASSERT_TRUE returns from the
  // function it stands in; the test is marked failed but goes on.
  static void write(const QString& path, const QByteArray& content) {
    createFolder(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  // A missing file and an empty one both give an empty array, so the expected contents in these
  // tests are non-empty.
  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  std::shared_ptr<DriftSongArtRepository> art;
  QString dataDir;
};

TEST_F(SongScopedFileStoreTest, FileForIsTheKeyWithTheExtensionInTheFolder) {
  EXPECT_EQ(runTask(store().fileFor(QStringLiteral("s1"))), artPath(QStringLiteral("s1.jpg")));
  // The extension is appended and does not replace what follows a dot: "a.b" becomes "a.b.jpg".
  EXPECT_EQ(store().fileIn(QStringLiteral("/d"), QStringLiteral("a.b")), QStringLiteral("/d/song_art/a.b.jpg"));
}

TEST_F(SongScopedFileStoreTest, BytesForReadsTheFileAndGivesNoneWithoutOne) {
  EXPECT_EQ(runTask(store().bytesFor(QStringLiteral("s1"))), std::nullopt);
  // The explicit length of 3 keeps the zero byte; without it the array would end after "a".
  write(artPath(QStringLiteral("s1.jpg")), QByteArray("a\0b", 3));
  EXPECT_EQ(runTask(store().bytesFor(QStringLiteral("s1"))), QByteArray("a\0b", 3));
  createFolder(artPath(QStringLiteral("s2.jpg")));  // present but unreadable as a file
  EXPECT_THROW(runTask(store().bytesFor(QStringLiteral("s2"))), FileSystemError);
}

TEST_F(SongScopedFileStoreTest, CopyWithoutASourceFileAnswersFalseAndCreatesNothing) {
  EXPECT_FALSE(runTask(store().copyFileTo(QStringLiteral("new"), QStringLiteral("old"))));
  // Not even the folder may appear, so the missing source has to be noticed before anything is
  // made for the target.
  EXPECT_FALSE(QFileInfo::exists(dataDir + QStringLiteral("/song_art")));
}

TEST_F(SongScopedFileStoreTest, CopyReplacesAnExistingTargetAndKeepsTheSource) {
  write(artPath(QStringLiteral("old.jpg")), "new art");
  // The old target is longer than the new content (24 bytes against 7), so overwriting without
  // truncation would leave a visible tail.
  write(artPath(QStringLiteral("new.jpg")), "stale art that is longer");

  EXPECT_TRUE(runTask(store().copyFileTo(QStringLiteral("new"), QStringLiteral("old"))));

  EXPECT_EQ(read(artPath(QStringLiteral("new.jpg"))), QByteArray("new art"));
  EXPECT_EQ(read(artPath(QStringLiteral("old.jpg"))), QByteArray("new art"));
  // Exactly two files also means that the copy left no temporary file behind.
  EXPECT_EQ(QDir(dataDir + QStringLiteral("/song_art")).entryList(QDir::Files).size(), 2);
}

TEST_F(SongScopedFileStoreTest, ACopyFailurePropagatesAndLeavesTheSource) {
  write(artPath(QStringLiteral("old.jpg")), "art");
  createFolder(artPath(QStringLiteral("new.jpg")));  // a folder where the copy must go

  EXPECT_THROW(runTask(store().copyFileTo(QStringLiteral("new"), QStringLiteral("old"))), FileSystemError);

  EXPECT_TRUE(QFileInfo(artPath(QStringLiteral("new.jpg"))).isDir());
  EXPECT_EQ(read(artPath(QStringLiteral("old.jpg"))), QByteArray("art"));
  EXPECT_EQ(QDir(dataDir + QStringLiteral("/song_art")).entryList(QDir::Files), QStringList{QStringLiteral("old.jpg")});
}

TEST_F(SongScopedFileStoreTest, DeleteFileOnlyDeletesTheFileAndIgnoresAMissingOne) {
  write(artPath(QStringLiteral("s1.jpg")), "art");
  write(artPath(QStringLiteral("s2.jpg")), "art");

  runTask(store().deleteFileOnly(QStringLiteral("s1")));
  runTask(store().deleteFileOnly(QStringLiteral("s1")));
  runTask(store().deleteFileOnly(QStringLiteral("never")));

  EXPECT_FALSE(QFileInfo::exists(artPath(QStringLiteral("s1.jpg"))));
  EXPECT_TRUE(QFileInfo::exists(artPath(QStringLiteral("s2.jpg"))));
}

TEST_F(SongScopedFileStoreTest, KeysThatAreNotOneFileNameAreRefusedAndDeleteNothing) {
  struct Case {
    QString key;
    // A file the key would reach if it were taken as a path.
    QString reachable;
  };
  // A path handed to the system as a C string would end at the zero character, leaving
  // "song_art/s1" without its extension.
  const QString nul = QStringLiteral("s1") + QChar(u'\0') + QStringLiteral("x");
  const QList<Case> cases{
      {QString(), QStringLiteral("song_art/.jpg")},
      {QStringLiteral("."), QStringLiteral("song_art/..jpg")},
      {QStringLiteral(".."), QStringLiteral("song_art/...jpg")},
      {QStringLiteral("../victim"), QStringLiteral("victim.jpg")},
      {QStringLiteral("sub/s1"), QStringLiteral("song_art/sub/s1.jpg")},
      {QStringLiteral("sub\\s1"), QStringLiteral("song_art/sub\\s1.jpg")},
      {nul, QStringLiteral("song_art/s1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    const QString reachable = dataDir + u'/' + c.reachable;
    write(reachable, "keep");
    // Gives the copy to a refused target a real source. Without it, the copy could answer false
    // for lack of a source before the key mattered.
    write(artPath(QStringLiteral("s1.jpg")), "art");

    try {
      store().fileIn(dataDir, c.key);
      ADD_FAILURE() << "fileIn accepted the key";
    } catch (const ArgumentError& e) {
      EXPECT_TRUE(e.message().contains(u'"' + QString(c.key).replace(QChar(u'\0'), QStringLiteral("\\0")) + u'"'))
          << e.what();
    }
    EXPECT_THROW(runTask(store().fileFor(c.key)), ArgumentError);
    EXPECT_THROW(runTask(store().bytesFor(c.key)), ArgumentError);
    EXPECT_THROW(runTask(store().copyFileTo(c.key, QStringLiteral("s1"))), ArgumentError);
    EXPECT_THROW(runTask(store().copyFileTo(QStringLiteral("s2"), c.key)), ArgumentError);
    // Unlike the calls above, deletion does not throw on a refused key; it simply leaves the
    // planted file alone.
    runTask(store().deleteFileOnly(c.key));

    EXPECT_EQ(read(reachable), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo::exists(artPath(QStringLiteral("s2.jpg"))));
  }
}

}  // namespace

// The fixture resolved the data directory, so the folder is found within
// the first call.
TEST_F(SongScopedFileStoreTest, CachedFileForAnswersOnceTheFolderIsKnownAndRefusesForeignIds) {
  const SongArtStore artStore = store();
  EXPECT_EQ(artStore.cachedFileFor(QStringLiteral("s1")), artPath(QStringLiteral("s1.jpg")));
  EXPECT_FALSE(QFileInfo::exists(artPath(QStringLiteral("s1.jpg"))));
  // Ids that fileFor would reject with an exception give none here.
  for (const char* id : {"", ".", "..", "a/b", "..\\x"})
    EXPECT_EQ(artStore.cachedFileFor(QString::fromUtf8(id)), std::nullopt) << id;
}
