/*
 * Checks how songs and setlists that wait to be pushed are listed, counted and read in bulk.
 * Pending rows of one band come in the order of updated_at, so restamping a row moves it within
 * the queue, and the watched count follows changes to the table. The bulk read is checked by
 * tracing SQL, so startTrace has to come just before the calls whose statements are looked at.
 */
#include "repositories/setlist_sync_store.h"
#include "repositories/song_sync_store.h"
#include "repositories/sync_store_support.h"
#include "support/collected.h"
#include "sync_store_fixture.h"

#include <gtest/gtest.h>
#include <algorithm>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class PendingRowsTest : public SyncStoreFixture {
 protected:
  DriftSongSyncStore songs() { return DriftSongSyncStore(db()); }
  DriftSetlistSyncStore setlists() { return DriftSetlistSyncStore(db()); }
};

template <class State>
QStringList idsOfStates(const QList<State>& states) {
  QStringList ids;
  for (const State& state : states) ids << state.id();
  return ids;
}

TEST_F(PendingRowsTest, PendingRowsComeOldestFirstAndARestampMovesOneLast) {
  // The later row is added first, so the expected order cannot come from the order of insertion.
  addSong({.id = u"late"_s, .pending = true, .updatedAt = 300});
  addSong({.id = u"early"_s, .pending = true, .updatedAt = 100});
  addSong({.id = u"clean"_s, .updatedAt = 50});
  // The oldest pending row, but in another band, so it must not appear.
  addSong({.id = u"other-band"_s, .pending = true, .updatedAt = 10, .bandId = kLocalBand});
  addSetlist({.id = u"late"_s, .pending = true, .updatedAt = 300});
  addSetlist({.id = u"early"_s, .pending = true, .updatedAt = 100});
  addSetlist({.id = u"clean"_s, .updatedAt = 50});

  const QStringList oldestFirst = {u"early"_s, u"late"_s};
  EXPECT_EQ(runTask(songs().dirtyIds(kSyncedBand)), oldestFirst);
  EXPECT_EQ(idsOfStates(runTask(songs().dirtyRows(kSyncedBand))), oldestFirst);
  EXPECT_EQ(runTask(setlists().dirtyIds(kSyncedBand)), oldestFirst);
  EXPECT_EQ(idsOfStates(runTask(setlists().dirtyRows(kSyncedBand))), oldestFirst);

  // 400 lies after the 300 of "late", so "early" moves behind it.
  const QDateTime later = QDateTime::fromSecsSinceEpoch(400, Qt::UTC);
  EXPECT_EQ(runTask(songs().restampDirty(u"early"_s, later)), 1);
  EXPECT_EQ(runTask(setlists().restampDirty(u"early"_s, later)), 1);
  // A row that is not pending is not touched: the count is 0 and updated_at stays 50.
  EXPECT_EQ(runTask(songs().restampDirty(u"clean"_s, later)), 0);
  EXPECT_EQ(runTask(setlists().restampDirty(u"clean"_s, later)), 0);

  const QStringList restamped = {u"late"_s, u"early"_s};
  EXPECT_EQ(runTask(songs().dirtyIds(kSyncedBand)), restamped);
  EXPECT_EQ(runTask(setlists().dirtyIds(kSyncedBand)), restamped);
  EXPECT_EQ(column(u"songs"_s, u"clean"_s, u"updated_at"_s), SqlValue(50));
  // Restamping changes the time only; the row still waits to be pushed.
  EXPECT_EQ(column(u"songs"_s, u"early"_s, u"pending_sync"_s), SqlValue(1));
}

TEST_F(PendingRowsTest, TheDirtyCountFollowsThePendingRows) {
  Collected<qint64> counted(songs().watchDirtyCount(kSyncedBand));
  EXPECT_EQ(counted.waitFor(1), 0);

  addSong({.id = u"a"_s, .pending = true});
  EXPECT_EQ(counted.waitFor(2), 1);
  addSong({.id = u"b"_s, .pending = true, .bandId = kLocalBand});
  // A row of another band makes the query deliver again, but with the same count.
  EXPECT_EQ(counted.waitFor(3), 1);

  // The confirmed fields are those the row holds now, so it stops being pending.
  runTask(songs().confirmPushed(u"a"_s, runTask(songs().stateOf(u"a"_s))->fields));
  EXPECT_EQ(counted.waitFor(4), 0);
}

TEST_F(PendingRowsTest, StatesOfReadsLongListsInChunksAndNothingForNone) {
  startTrace();
  EXPECT_TRUE(runTask(songs().statesOf({})).isEmpty());
  EXPECT_TRUE(runTask(setlists().statesOf({})).isEmpty());
  // An empty list of ids runs no statement at all.
  EXPECT_TRUE(traced.isEmpty());

  seedSongs(kSyncedBand, 1000);
  QStringList ids;
  for (int n = 1; n <= 1000; ++n) ids << u"seed-%1-%2"_s.arg(kSyncedBand).arg(n);
  // An id without a row is left out of the result and causes no error.
  ids << u"missing"_s;

  startTrace();
  QStringList found = idsOfStates(runTask(songs().statesOf(ids)));
  const qsizetype selects =
      std::count_if(traced.begin(), traced.end(), [](const QString& sql) { return sql.startsWith(u"SELECT"_s); });
  // The number of chunks rounded up: with chunks of 400, for example, 1001 ids would need (1001 +
  // 399) / 400 = 3 selects.
  EXPECT_EQ(selects, (1001 + sync_store::kBatchReadChunk - 1) / sync_store::kBatchReadChunk);
  found.sort();
  // Drops "missing", which is last only until the list is sorted. Both lists are sorted because
  // the order of the result is not part of the check.
  ids.removeLast();
  ids.sort();
  EXPECT_EQ(found, ids);
}

}  // namespace
