/*
 * Tests the table that links a song to an audio file on this device, with at most one row per
 * song. The tests set, replace and clear a link and then read it through the repository or by SQL.
 * The last one listens to the set of linked song ids while writes go on.
 */
#include "repositories/local_audio_repository.h"

#include "fakes/library_database_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class LocalAudioRepositoryTest : public LibraryDatabaseTest {
 protected:
  DriftLocalAudioRepository audio() { return DriftLocalAudioRepository(db()); }
};

TEST_F(LocalAudioRepositoryTest, ASongWithoutAFileHasNone) {
  EXPECT_EQ(runTask(audio().getForSong(QStringLiteral("s1"))), std::nullopt);
  // Clearing a song that has no link must succeed quietly and leave the table empty.
  runTask(audio().clear(QStringLiteral("s1")));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM local_audio_refs")), 0);
}

TEST_F(LocalAudioRepositoryTest, SetPathInsertsThenReplacesPathNameAndTime) {
  runTask(audio().setPath(QStringLiteral("s1"), QStringLiteral("/music/a.mp3"), QStringLiteral("a.mp3")));
  auto ref = runTask(audio().getForSong(QStringLiteral("s1")));
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->filePath, QStringLiteral("/music/a.mp3"));
  EXPECT_EQ(ref->fileName, QStringLiteral("a.mp3"));
  const QString stampSql = QStringLiteral("SELECT updated_at FROM local_audio_refs WHERE song_id = 's1'");
  // The column holds whole seconds, so the clock is cut to seconds before comparing.
  EXPECT_EQ(scalar(stampSql), now().toSecsSinceEpoch());

  clock.advanceMs(90'500);
  // The name is stored as given and not derived from the path: "Take 2" goes with b.flac.
  runTask(audio().setPath(QStringLiteral("s1"), QStringLiteral("/other/b.flac"), QStringLiteral("Take 2")));
  ref = runTask(audio().getForSong(QStringLiteral("s1")));
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->filePath, QStringLiteral("/other/b.flac"));
  EXPECT_EQ(ref->fileName, QStringLiteral("Take 2"));
  EXPECT_EQ(scalar(stampSql), now().toSecsSinceEpoch());
  // The second call replaced the row; a plain insert would have left two or failed.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM local_audio_refs")), 1);
}

TEST_F(LocalAudioRepositoryTest, WatchAllSongIdsFollowsEveryWrite) {
  QList<QSet<QString>> seen;
  auto sub = audio().watchAllSongIds().listen([&](const QSet<QString>& ids) { seen << ids; });
  // The empty set must arrive before the first write, or the list would start with s1 already in
  // it.
  pumpUntil([&] { return seen.size() == 1; });

  runTask(audio().setPath(QStringLiteral("s1"), QStringLiteral("/a"), QStringLiteral("a")));
  // Waiting after each write keeps the deliveries apart. Writes in quick succession might
  // otherwise be reported as one.
  pumpUntil([&] { return seen.size() == 2; });
  runTask(audio().setPath(QStringLiteral("s2"), QStringLiteral("/b"), QStringLiteral("b")));
  pumpUntil([&] { return seen.size() == 3; });
  runTask(audio().clear(QStringLiteral("s1")));
  pumpUntil([&] { return seen.size() == 4; });

  const QList<QSet<QString>> expected{
      {}, {QStringLiteral("s1")}, {QStringLiteral("s1"), QStringLiteral("s2")}, {QStringLiteral("s2")}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
