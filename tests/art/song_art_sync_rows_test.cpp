/*
 * Checks the side of the artwork repository and store that deals with revisions: rows marked as
 * removed, the synced revision of a row, artwork installed as fetched, and remote steps taken in
 * turn. The row writes take the caller's transaction, so inTransaction gives each one a
 * transaction of its own. Results are read straight from the synced_art_rev column, or through the
 * repository where the question is what still counts as artwork.
 */
#include "art/pdf_chart_repository.h"
#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "fakes/library_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QTimer>

using namespace qv;
using namespace qv::test;

namespace {

class SongArtSyncRowsTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    art = DriftSongArtRepository::of(db());
  }
  template <class F>
  void inTransaction(F write) {
    // The write's task is awaited inside the transaction, which therefore ends after it. runTask
    // waits for the whole, so write may refer to the test's locals.
    runTask(db().transaction([write](Transaction& tx) -> QCoro::Task<> {
      auto writing = write(tx);
      co_await writing;
    }));
  }
  // Gives nothing where the column is NULL. The song must have a row, because front() may not be
  // called on an empty list.
  std::optional<qint64> synced(const QString& song) {
    const QList<ResultRow> rows =
        query(QStringLiteral("SELECT synced_art_rev FROM song_art WHERE song_id = ?"), {song});
    const SqlValue* v = rows.front().get(QStringLiteral("synced_art_rev"));
    return v->isNull() ? std::nullopt : std::optional<qint64>(v->toInt());
  }
  std::shared_ptr<DriftSongArtRepository> art;
};

TEST_F(SongArtSyncRowsTest, MarkersAndSyncedRevisions_AndTheBandCounts) {
  seedSongs(kSyncedBand, 3);
  seedSongs(kLocalBand, 1);
  const QString a = QStringLiteral("seed-band-synced-1"), b = QStringLiteral("seed-band-synced-2"),
                c = QStringLiteral("seed-band-synced-3"), other = QStringLiteral("seed-band-local-1");
  for (const QString& song : {a, b, c, other}) {
    inTransaction([&](Transaction& tx) { return art->upsert(tx, 3, QStringLiteral("x.jpg"), song); });
    exec(QStringLiteral("INSERT INTO pdf_charts (song_id, file_name, byte_size, updated_at) VALUES (?, 'c.pdf', 3, 0)"),
         {song}, {QStringLiteral("pdf_charts")});
  }
  exec(QStringLiteral("UPDATE songs SET deleted = 1 WHERE id = ?"), {c}, {QStringLiteral("songs")});
  // Four songs have artwork and a chart, but c is now marked deleted and the fourth belongs to the
  // other band, which leaves 2.
  EXPECT_EQ(runTask(art->countForBand(kSyncedBand)), 2);
  EXPECT_EQ(runTask(DriftPdfChartRepository(db()).countForBand(kSyncedBand)), 2);

  const ArtToken before = art->retain(a);
  inTransaction([&](Transaction& tx) { return art->markRemoved(tx, a, 7); });
  // Marking for removal changes the owner token under a holder, who can so tell that what it holds
  // is out of date.
  EXPECT_FALSE(art->isCurrent(a, before));
  art->release(a);
  inTransaction([&](Transaction& tx) { return art->markRemoved(tx, b, 0); });
  // The revision is stored negated, 7 as -7, while a revision of 0 leaves the column NULL.
  EXPECT_EQ(synced(a), -7);
  EXPECT_EQ(synced(b), std::nullopt);
  // Both rows still exist, as synced() has just read them, but a removed one is no longer artwork
  // for the lookup or the count.
  EXPECT_EQ(runTask(art->getForSong(a)), std::nullopt);
  EXPECT_EQ(runTask(art->getForSong(b)), std::nullopt);
  EXPECT_EQ(runTask(art->countForBand(kSyncedBand)), 0);

  const ArtToken held = art->retain(other);
  inTransaction([&](Transaction& tx) { return art->setSyncedRevision(tx, other, 4); });
  // Unlike markRemoved above, setting the revision leaves the owner token alone, so a holder stays
  // current.
  EXPECT_TRUE(art->isCurrent(other, held));
  EXPECT_EQ(synced(other), 4);
  art->release(other);
}

TEST_F(SongArtSyncRowsTest, InstallFetched_WritesTheBytesAsReceivedAndMirrorsTheRevision) {
  SongArtStore store(art);
  inTransaction([&](Transaction& tx) { return store.installFetched(tx, "not an image", 5, QStringLiteral("s")); });
  // The bytes are no picture, so an attempt to re-encode them on the way in would show here.
  EXPECT_EQ(runTask(store.bytesFor(QStringLiteral("s"))), QByteArray("not an image"));
  EXPECT_EQ(synced(QStringLiteral("s")), 5);
  const std::optional<SongArtRef> ref = runTask(art->getForSong(QStringLiteral("s")));
  ASSERT_TRUE(ref);
  // No name was passed in: the stored one is the song id with .jpg, and the size is the 12
  // characters of the text.
  EXPECT_EQ(ref->fileName, u"s.jpg");
  EXPECT_EQ(ref->byteSize, 12);
}

// Notes n on entry and -n on exit with a wait in between, so the list tells whether steps
// overlapped: 1, -1, 2, -2 did not, 1, 2, -1 did.
QCoro::Task<int> step(QList<int>* order, int n, int waitMs) {
  order->append(n);
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(waitMs);
  co_await timer;
  order->append(-n);
  co_return n;
}

TEST_F(SongArtSyncRowsTest, RemoteSteps_OfOneSongNeverOverlap) {
  QList<int> order;
  auto first = art->remote<int>(QStringLiteral("s"), [&order] { return step(&order, 1, 30); });
  auto second = art->remote<int>(QStringLiteral("s"), [&order] { return step(&order, 2, 0); });
  auto elsewhere = art->remote<int>(QStringLiteral("t"), [&order] { return step(&order, 3, 0); });
  EXPECT_EQ(runTask(std::move(second)), 2);
  EXPECT_EQ(runTask(std::move(first)), 1);
  EXPECT_EQ(runTask(std::move(elsewhere)), 3);
  // Step 2 needs no time and is waited for first, yet it must not begin before the 30 ms step of
  // the same song has ended.
  EXPECT_LT(order.indexOf(-1), order.indexOf(2));
  // The step of song t begins within those 30 ms: turns are kept per song, so one song does not
  // hold up another.
  EXPECT_LT(order.indexOf(3), order.indexOf(-1));
}

}  // namespace
