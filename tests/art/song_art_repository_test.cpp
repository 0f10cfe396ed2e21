/*
 * Checks the artwork repository: the two tokens it keeps for a song, the order of writes to one
 * song, and which rows it deletes or watches. The owner token comes from retain and tells a holder
 * whether what it took hold of is still current; the source token comes from source and outlasts
 * an invalidate while the song is held. After an invalidate both are forgotten once neither a hold
 * nor a write in flight keeps them. Several tests step through that rule in turn.
 */
#include "art/song_art_repository.h"
#include "art/pdf_chart_repository.h"
#include "core/errors.h"
#include "db/migrations/library_schema.h"
#include "fakes/library_database_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>

using namespace qv;
using namespace qv::test;

namespace {

const QString kSong = QStringLiteral("s1");

class SongArtRepositoryTest : public LibraryDatabaseTest {
 protected:
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    art = DriftSongArtRepository::of(db());
  }

  std::shared_ptr<DriftSongArtRepository> art;
};

TEST_F(SongArtRepositoryTest, OneInstancePerDatabase) {
  EXPECT_EQ(DriftSongArtRepository::of(db()), art);
  auto other = AppDatabase::connect(quorvellaSchema());  // never opened
  // The lookup works without an open connection, so a second database can be compared without
  // setting up its tables.
  auto otherArt = DriftSongArtRepository::of(*other);
  EXPECT_NE(otherArt, art);
  EXPECT_EQ(&otherArt->database(), other.get());
  EXPECT_EQ(DriftSongArtRepository::of(*other), otherArt);
}

TEST_F(SongArtRepositoryTest, TheSourceTokenStaysUntilRenewed) {
  const ArtToken first = art->source(kSong);
  // Asking for the token does not renew it, so separate callers can compare what they got.
  EXPECT_EQ(art->source(kSong), first);
  EXPECT_TRUE(art->isSource(kSong, first));
  EXPECT_FALSE(art->isSource(QStringLiteral("s2"), first));

  art->renewSource(kSong);
  EXPECT_FALSE(art->isSource(kSong, first));
  // The next request gives a different token, so work begun under the first one can tell that it
  // is out of date.
  EXPECT_NE(art->source(kSong), first);
}

TEST_F(SongArtRepositoryTest, InvalidateWithoutHoldsForgetsBothTokens) {
  const ArtToken owner = art->retain(kSong);
  // The hold is given back at once, so nobody holds the song when invalidate is called below.
  art->release(kSong);
  const ArtToken source = art->source(kSong);

  art->invalidate(kSong);

  EXPECT_FALSE(art->isCurrent(kSong, owner));
  EXPECT_FALSE(art->isSource(kSong, source));
  // A token made after the invalidate must differ from the forgotten one, or old work would pass
  // for current.
  EXPECT_NE(art->source(kSong), source);
}

TEST_F(SongArtRepositoryTest, AHoldKeepsTheFreshOwnerTokenAndTheSourceUntilReleased) {
  const ArtToken owner = art->retain(kSong);
  const ArtToken source = art->source(kSong);

  art->invalidate(kSong);
  EXPECT_FALSE(art->isCurrent(kSong, owner));
  // This second retain raises the holds to two and returns the token that invalidate put in place
  // of owner.
  const ArtToken fresh = art->retain(kSong);
  EXPECT_NE(fresh, owner);
  EXPECT_TRUE(art->isCurrent(kSong, fresh));
  // The source token survives because the song is held; with no hold, as in the test above, the
  // same call drops it.
  EXPECT_TRUE(art->isSource(kSong, source));

  art->release(kSong);
  // The holds go 2, 1, 0: with one left the fresh token is still current, and the last release
  // forgets it together with the source.
  EXPECT_TRUE(art->isCurrent(kSong, fresh));
  art->release(kSong);
  EXPECT_FALSE(art->isCurrent(kSong, fresh));
  EXPECT_FALSE(art->isSource(kSong, source));
}

TEST_F(SongArtRepositoryTest, ReleaseWithoutAHoldFails) {
  EXPECT_THROW(art->release(kSong), StateError);
  art->retain(kSong);
  art->release(kSong);
  // One retain and one release bring the holds back to zero, so a further release has nothing to
  // give back and throws just as the first did.
  EXPECT_THROW(art->release(kSong), StateError);
}

TEST_F(SongArtRepositoryTest, AWriteInFlightKeepsTheTokensUntilItEnds) {
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  const ArtToken source = art->source(kSong);
  auto write = art->mutate<int>(kSong, [gate](Transaction& tx) -> QCoro::Task<int> {
    auto opened = tx.select(QStringLiteral("SELECT 1"));
    co_await opened;
    co_await gate->future();
    co_return 7;
  });

  // The write has been asked for and cannot end before the gate opens, so it is in flight through
  // all the checks up to finish().
  art->invalidate(kSong);
  const ArtToken fresh = art->retain(kSong);
  art->release(kSong);
  // No hold is left after the release, so only the unfinished write keeps both tokens.
  EXPECT_TRUE(art->isCurrent(kSong, fresh));
  EXPECT_TRUE(art->isSource(kSong, source));

  gate->finish();
  EXPECT_EQ(runTask(std::move(write)), 7);
  // With the write over, nothing keeps the tokens of the invalidated song any longer and both go.
  EXPECT_FALSE(art->isCurrent(kSong, fresh));
  EXPECT_FALSE(art->isSource(kSong, source));
}

TEST_F(SongArtRepositoryTest, WritesOfOneSongRunInTurnAndAFailureBlocksNothing) {
  QStringList order;
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  auto first = art->mutate<int>(kSong, [gate, &order](Transaction&) -> QCoro::Task<int> {
    order << QStringLiteral("first started");
    co_await gate->future();
    order << QStringLiteral("first failed");
    throw StateError(QStringLiteral("refused"));
  });
  auto second = art->mutate<int>(kSong, [&order](Transaction& tx) -> QCoro::Task<int> {
    order << QStringLiteral("second started");
    auto written = tx.customStatement(
        QStringLiteral("INSERT INTO song_art (song_id, file_name, byte_size, updated_at) VALUES ('s1', 'a.jpg', 3, 1)"),
        {}, {QStringLiteral("song_art")});
    co_await written;
    co_return 2;
  });
  pumpUntil([&] { return !order.isEmpty(); });
  // The second write was requested right behind the first and must not have begun while the first
  // waits at its gate.
  EXPECT_EQ(order, QStringList{QStringLiteral("first started")});
  gate->finish();
  // The failure reaches only the caller of the first write. The second starts after it and its row
  // is stored, as the count of 1 below shows.
  EXPECT_THROW(runTask(std::move(first)), StateError);
  EXPECT_EQ(runTask(std::move(second)), 2);
  EXPECT_EQ(order, (QStringList{QStringLiteral("first started"), QStringLiteral("first failed"),
                                QStringLiteral("second started")}));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM song_art")), 1);
}

TEST_F(SongArtRepositoryTest, DeleteRowsRemovesOnlyTheListedSongsRows) {
  for (const char16_t* id : {u"s1", u"s2", u"s3"}) {
    exec(QStringLiteral("INSERT INTO song_art (song_id, file_name, byte_size, updated_at) VALUES (?, 'a.jpg', 1, 1)"),
         {id});
    exec(QStringLiteral("INSERT INTO pdf_charts (song_id, file_name, byte_size, updated_at) VALUES (?, 'a.pdf', 1, 1)"),
         {id});
  }
  const DriftPdfChartRepository pdfCharts(db());

  // Of the three ids only s1 and s3 have a row; an unknown id adds nothing to the count and is no
  // error.
  EXPECT_EQ(runTask(art->deleteRows(db(), {QStringLiteral("s1"), QStringLiteral("s3"), QStringLiteral("nope")})), 2);
  EXPECT_EQ(runTask(pdfCharts.deleteRows(db(), {QStringLiteral("s2")})), 1);
  // An empty list deletes nothing; it does not stand for all rows.
  EXPECT_EQ(runTask(pdfCharts.deleteRows(db(), {})), 0);

  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM song_art WHERE song_id = 's2'")), 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM song_art")), 1);
  // Only s2 went from this table, so s1 and s3 keep their charts although their artwork rows are
  // gone: the two tables are cleared independently.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM pdf_charts")), 2);
}

TEST_F(SongArtRepositoryTest, WatchAllSongIdsFollowsTheLiveRowsOnly) {
  // An unset revision is written as SQL NULL, which differs from 0: the watch lists a row with
  // NULL and leaves out one with 0.
  const auto insert = [this](const char16_t* id, int pendingRemoval, std::optional<qint64> syncedRev) {
    exec(QStringLiteral("INSERT INTO song_art (song_id, file_name, byte_size, updated_at, pending_removal, "
                        "synced_art_rev) VALUES (?, 'a.jpg', 1, 1, ?, ?)"),
         {QString::fromUtf16(id), pendingRemoval, syncedRev ? SqlValue(*syncedRev) : SqlValue()},
         {QStringLiteral("song_art")});
  };
  insert(u"live", 0, std::nullopt);
  insert(u"removal", 1, -3);
  insert(u"unpublished-zero", 0, 0);
  // Three rows exist before the watch starts, but the first set holds only "live": "removal" is
  // pending removal with revision -3, and "unpublished-zero" has revision 0.
  QList<QSet<QString>> seen;
  auto sub = art->watchAllSongIds().listen([&](const QSet<QString>& ids) { seen << ids; });
  pumpUntil([&] { return seen.size() == 1; });

  insert(u"synced", 0, 4);
  pumpUntil([&] { return seen.size() == 2; });
  runTask(art->deleteRows(db(), {QStringLiteral("live")}));
  pumpUntil([&] { return seen.size() == 3; });

  // The sets follow the steps: the start, the insert of "synced" with revision 4, and the deletion
  // of "live".
  const QList<QSet<QString>> expected{
      {QStringLiteral("live")}, {QStringLiteral("live"), QStringLiteral("synced")}, {QStringLiteral("synced")}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
