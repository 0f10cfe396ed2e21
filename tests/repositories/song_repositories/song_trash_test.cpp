/*
 * Checks moving songs to the trash and back in bulk: which columns are stamped, how long lists are
 * split, and when a band is too full to take songs back. Songs are seeded and, where needed,
 * trashed with plain SQL, so that the repository's own stamps come from the call under test alone.
 * Two tests move the clock on before that call to tell its stamps from the seeded times.
 */
#include "fakes/library_fixture.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "repositories/song_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class SongTrashTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // LocalIdentity is shared by the whole process, so the device name is set before every test
    // and does not depend on which ran before.
    LocalIdentity::instance().setUpdatedDevice(QStringLiteral("desk"));
  }

  DriftSongRepository songs() { return DriftSongRepository(db()); }
  SqlValue stored(const QString& id, const char16_t* column) {
    return row(QStringLiteral("songs"), id).at(QStringView(column).toString());
  }
  static QString seeded(int n, const QString& bandId = kSyncedBand) {
    return QStringLiteral("seed-%1-%2").arg(bandId).arg(n);
  }
  // Both ends are included: 3996 to 4005 gives ten ids.
  static QStringList seededRange(int from, int to, const QString& bandId = kSyncedBand) {
    QStringList ids;
    for (int n = from; n <= to; ++n) ids << seeded(n, bandId);
    return ids;
  }
  // Leaves updated_at alone and sets pending_sync to 0, so that a later change to either shows
  // that the repository touched the row.
  void markTrashed(const QStringList& ids, qint64 syncedAt) {
    for (const QString& id : ids) {
      exec(QStringLiteral("UPDATE songs SET deleted = 1, synced_at = ?, pending_sync = 0 WHERE id = ?"), {syncedAt, id},
           {QStringLiteral("songs")});
    }
  }
  qint64 live() { return count(QStringLiteral("songs"), QStringLiteral("deleted = 0")); }
};

TEST_F(SongTrashTest, SoftDeleteStampsLiveSongsAndLeavesTrashedOnes) {
  seedSongs(kSyncedBand, 2);
  // The clock stands still until it is advanced, so this is also the updated_at of the seeded
  // songs, as the check on song 2 below relies on.
  const qint64 before = secs(now());
  markTrashed({seeded(2)}, before - 50);
  clock.advanceMs(60'000);

  runTask(songs().softDeleteMany({seeded(1), seeded(2)}, QStringLiteral("u1")));

  EXPECT_EQ(stored(seeded(1), u"deleted"), SqlValue(1));
  EXPECT_EQ(stored(seeded(1), u"pending_sync"), SqlValue(1));
  // A soft delete stamps synced_at too, although the row is still waiting to be synced.
  for (const char16_t* stamped : {u"updated_at", u"chart_updated_at", u"synced_at"}) {
    EXPECT_EQ(stored(seeded(1), stamped), SqlValue(secs(now()))) << QStringView(stamped).toString().toStdString();
  }
  EXPECT_EQ(stored(seeded(1), u"updated_by"), SqlValue(u"u1"));
  EXPECT_EQ(stored(seeded(1), u"updated_device"), SqlValue(u"desk"));

  // Song 2 was in the trash already, so it keeps its old times and is not queued again.
  EXPECT_EQ(stored(seeded(2), u"updated_at"), SqlValue(before));
  EXPECT_EQ(stored(seeded(2), u"synced_at"), SqlValue(before - 50));
  EXPECT_EQ(stored(seeded(2), u"pending_sync"), SqlValue(0));
}

TEST_F(SongTrashTest, LongListsRunOneStatementPer900IdsInOneTransaction) {
  // 1801 is one more than two full groups of 900, so a third update runs for a single id. With
  // BEGIN and COMMIT that makes five statements and leaves no room for an extra read.
  seedSongs(kSyncedBand, 1801);
  startTrace();
  runTask(songs().softDeleteMany(seededRange(1, 1801), QStringLiteral("u1")));

  ASSERT_FALSE(traced.isEmpty());
  EXPECT_TRUE(traced.front().startsWith(QStringLiteral("BEGIN"))) << traced.front().toStdString();
  EXPECT_TRUE(traced.back().startsWith(QStringLiteral("COMMIT"))) << traced.back().toStdString();
  EXPECT_EQ(traced.filter(QStringLiteral("UPDATE")).size(), 3);
  EXPECT_EQ(traced.size(), 5);
  EXPECT_EQ(live(), 0);

  // Starting the trace again clears the earlier statements. Empty lists must not even open a
  // transaction.
  startTrace();
  runTask(songs().softDeleteMany({}, QStringLiteral("u1")));
  runTask(songs().restoreMany({}, QStringLiteral("u1")));
  runTask(songs().purgeMany({}));
  EXPECT_TRUE(traced.isEmpty()) << traced.join(u'\n').toStdString();
}

TEST_F(SongTrashTest, ARestoreThatWouldOverfillASyncedBandRestoresNothing) {
  // Ten of the 4005 songs go to the trash, leaving 3995 live. Taking all ten back would exceed the
  // 4000 that the next test still allows, and the call must refuse them together instead of
  // restoring the first five.
  seedSongs(kSyncedBand, 4005);
  markTrashed(seededRange(3996, 4005), 1);
  ASSERT_EQ(live(), 3995);

  EXPECT_THROW(runTask(songs().restoreMany(seededRange(3996, 4005), QStringLiteral("u1"))), InputLimitException);
  EXPECT_EQ(live(), 3995);
  EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("pending_sync = 1")), 0);
}

TEST_F(SongTrashTest, ARestoreCountsEachTrashedSongOnceAndRestampsLiveOnes) {
  // With one song trashed there are 3999 live and room for exactly one. The list has three entries
  // but names just one trashed song, so counting entries would wrongly refuse it.
  seedSongs(kSyncedBand, 4000);
  markTrashed({seeded(4000)}, 1);
  exec(QStringLiteral("UPDATE songs SET synced_at = 7 WHERE id = ?"), {seeded(1)}, {QStringLiteral("songs")});
  clock.advanceMs(60'000);

  runTask(songs().restoreMany({seeded(4000), seeded(4000), seeded(1)}, QStringLiteral("u2")));

  EXPECT_EQ(live(), 4000);
  for (const QString& id : {seeded(4000), seeded(1)}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(stored(id, u"deleted"), SqlValue(0));
    EXPECT_EQ(stored(id, u"pending_sync"), SqlValue(1));
    EXPECT_EQ(stored(id, u"updated_at"), SqlValue(secs(now())));
    EXPECT_EQ(stored(id, u"chart_updated_at"), SqlValue(secs(now())));
    EXPECT_EQ(stored(id, u"updated_by"), SqlValue(u"u2"));
    EXPECT_EQ(stored(id, u"updated_device"), SqlValue(u"desk"));
  }
  // Unlike a soft delete, a restore leaves synced_at as it was, for the trashed song and for the
  // live one.
  EXPECT_EQ(stored(seeded(4000), u"synced_at"), SqlValue(1));
  EXPECT_EQ(stored(seeded(1), u"synced_at"), SqlValue(7));
}

TEST_F(SongTrashTest, ALocalBandTakesAnyNumberBack) {
  // The band ends with 4005 live songs, a number refused for the synced band above.
  seedSongs(kLocalBand, 4005);
  markTrashed(seededRange(1, 5, kLocalBand), 1);
  runTask(songs().restoreMany(seededRange(1, 5, kLocalBand), QStringLiteral("u1")));
  EXPECT_EQ(live(), 4005);
}

}  // namespace
