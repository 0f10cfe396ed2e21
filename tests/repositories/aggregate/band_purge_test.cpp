/*
 * Exercises the two local purges of a band: one erases the band as a whole, the other its content
 * alone. Both share expectContentGone(), which also checks that a song of another band keeps its
 * rows. Further tests cover the artwork tokens and files, and the splitting of large deletes into
 * chunks.
 */
#include "aggregate_fixture.h"
#include "art/song_art_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace qv;
using namespace qv::test;

namespace {

// The key ends in the id of the purged band, so it has to match kSyncedBand.
const QString kReceiptsKey = QStringLiteral("sync.purged.band-synced");

class BandPurgeTest : public AggregateFixture {
 protected:
  void SetUp() override {
    AggregateFixture::SetUp();
    addMembership(QStringLiteral("m1"), kSyncedBand, QStringLiteral("u1"));
    addSong(QStringLiteral("s1"), kSyncedBand);
    // A tombstoned song, whose chart, artwork and audio rows have to go as well.
    addSong(QStringLiteral("s2"), kSyncedBand, true);
    addSong(QStringLiteral("other"), kLocalBand);
    addSetlist(QStringLiteral("l1"), kSyncedBand);
    addNote(QStringLiteral("n1"), kSyncedBand, QStringLiteral("s1"), QStringLiteral("u1"));
    for (const QString& id : {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("other")}) {
      addPdfChart(id);
      addSongArt(id, 1);
      addLocalAudio(id);
    }
    exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, '{}')"), {kReceiptsKey});
  }

  qint64 songScoped(const QString& table) { return count(table, QStringLiteral("song_id IN ('s1', 's2')")); }
  void expectContentGone() {
    EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("band_id = 'band-synced'")), 0);
    // Setlists and notes are counted without a filter, because the fixture seeds them for the
    // purged band only.
    EXPECT_EQ(count(QStringLiteral("setlists")), 0);
    EXPECT_EQ(count(QStringLiteral("notes")), 0);
    for (const QString& table :
         QStringList{QStringLiteral("pdf_charts"), QStringLiteral("song_art"), QStringLiteral("local_audio_refs")}) {
      SCOPED_TRACE(table.toStdString());
      EXPECT_EQ(songScoped(table), 0);
      EXPECT_EQ(count(table, QStringLiteral("song_id = 'other'")), 1);
    }
    EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("id = 'other'")), 1);
  }
};

TEST_F(BandPurgeTest, PurgeLocallyErasesTheBandWithItsMembershipsAndReceipts) {
  runTask(repos().purgeBandLocally(kSyncedBand));

  expectContentGone();
  EXPECT_EQ(count(QStringLiteral("memberships")), 0);
  EXPECT_EQ(count(QStringLiteral("bands"), QStringLiteral("id = 'band-synced'")), 0);
  EXPECT_EQ(storedSetting(kReceiptsKey), std::nullopt);
}

TEST_F(BandPurgeTest, PurgeContentKeepsTheBandItsMembershipsAndSettings) {
  runTask(repos().purgeBandContentLocally(kSyncedBand));

  expectContentGone();
  EXPECT_EQ(count(QStringLiteral("memberships")), 1);
  EXPECT_EQ(count(QStringLiteral("bands"), QStringLiteral("id = 'band-synced'")), 1);
  EXPECT_EQ(storedSetting(kReceiptsKey), QStringLiteral("{}"));
}

TEST_F(BandPurgeTest, BothRenewTheArtworkTokensAndLeaveTheFiles) {
  // fileFor() gives a path, so the test creates the folder and the file itself.
  const QString file = runTask(repos().songArtStore().fileFor(QStringLiteral("s1")));
  QDir().mkpath(QFileInfo(file).path());
  QFile jpg(file);
  ASSERT_TRUE(jpg.open(QIODevice::WriteOnly));
  jpg.write("jpg");
  jpg.close();

  // The content purge runs first, as the other one removes the band that the second round needs.
  for (const bool wholeBand : {false, true}) {
    SCOPED_TRACE(wholeBand ? "band" : "content");
    DriftSongArtRepository& art = repos().songArt();
    const ArtToken owner = art.retain(QStringLiteral("s1"));
    const ArtToken source = art.source(QStringLiteral("s1"));
    // The first round erased s1, so it is put back for the second.
    if (wholeBand) addSong(QStringLiteral("s1"), kSyncedBand);

    runTask(wholeBand ? repos().purgeBandLocally(kSyncedBand) : repos().purgeBandContentLocally(kSyncedBand));

    // Both tokens were taken before the purge, so work still holding one can tell that it is out
    // of date.
    EXPECT_FALSE(art.isCurrent(QStringLiteral("s1"), owner));
    EXPECT_FALSE(art.isSource(QStringLiteral("s1"), source));
    EXPECT_TRUE(QFile::exists(file));
    // Pairs with the retain() of this round.
    art.release(QStringLiteral("s1"));
  }
}

TEST_F(BandPurgeTest, TwoThousandSongsAreDeletedInChunksOf900FromEachSongScopedTable) {
  // With s1 and the tombstoned s2 this makes 2000 songs, hence chunks of 900, 900 and 200.
  seedSongs(kSyncedBand, 1998);
  startTrace();

  runTask(repos().purgeBandLocally(kSyncedBand));

  for (const QString& table :
       QStringList{QStringLiteral("pdf_charts"), QStringLiteral("song_art"), QStringLiteral("local_audio_refs")}) {
    SCOPED_TRACE(table.toStdString());
    QList<qsizetype> chunks;
    for (qsizetype i = 0; i < traced.size(); ++i) {
      if (traced[i].startsWith(QStringLiteral("DELETE FROM")) && traced[i].contains(table)) {
        // Each song id is one bound argument, so the number of arguments is the size of the chunk.
        chunks << tracedArgs[i].size();
      }
    }
    EXPECT_EQ(chunks, (QList<qsizetype>{900, 900, 200}));
  }
  // All chunks share one transaction, so a failure midway cannot leave the band half erased.
  EXPECT_EQ(traced.count(QStringLiteral("BEGIN")), 1);
  EXPECT_EQ(count(QStringLiteral("songs")), 1);
}

}  // namespace
