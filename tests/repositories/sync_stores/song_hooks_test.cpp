/*
 * Checks when a song store calls its two hooks, one for a changed art revision and one for synced
 * songs. The fixture binds a counting hook to each; these write their names to a shared list and
 * keep the last SQL statement traced when they were called, so a test can tell that a call came
 * after the COMMIT. Stores bound to a running transaction keep the hooks, but the calls wait for
 * the outermost commit and are dropped with a rollback, be it of the whole transaction or of a
 * savepoint. Tests that run several steps clear the list in between.
 */
#include "core/errors.h"
#include "db/sqlite_errors.h"
#include "repositories/song_sync_store.h"
#include "support/run_task.h"
#include "sync_store_fixture.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class SongHooksTest : public SyncStoreFixture {
 protected:
  void SetUp() override {
    SyncStoreFixture::SetUp();
    // The hooks belong to the store, so it has to exist before they can be bound.
    store.emplace(db());
    artHook.bind(store->onArtRevChanged);
    syncedHook.bind(store->onSongsSynced);
    startTrace();
  }

  ValueMap fieldsOf(const QString& id) { return runTask(store->stateOf(id))->fields; }

  // Declared before the hooks, which are given its address.
  QStringList calls;
  CountingHook artHook{u"art"_s, &calls, &traced};
  CountingHook syncedHook{u"synced"_s, &calls, &traced};
  // Declared last and so destroyed first, while the hooks bound to it still exist.
  std::optional<DriftSongSyncStore> store;
};

TEST_F(SongHooksTest, ABatchCallsTheArtHookThenTheSyncedHookOnceEachAfterTheCommit) {
  addSong({.id = u"art"_s, .base = uR"({"artRev":1})"_s, .artRev = 1});
  const ValueMap expected = fieldsOf(u"art"_s);

  // Both songs end up synced, yet the synced hook is called once for the batch. The art hook is
  // due to "art" alone, whose revision goes from 1 to 2.
  const QSet<QString> refused = runTask(store->applyMergedBatch(
      kSyncedBand, {mergedWrite(u"new"_s, songFieldsOf(u"N"_s)),
                    mergedWrite(u"art"_s, with(expected, u"artRev"_s, Value(2)), expected, false)}));

  EXPECT_TRUE(refused.isEmpty());
  EXPECT_EQ(calls, (QStringList{u"art"_s, u"synced"_s}));
  EXPECT_EQ(artHook.lastStatementSeen, u"COMMIT"_s);
  EXPECT_EQ(syncedHook.lastStatementSeen, u"COMMIT"_s);
}

TEST_F(SongHooksTest, AFailedBatchWritesNothingAndCallsNoHook) {
  // The first write of the batch is valid and has an art revision, so it would call both hooks if
  // the failure of the second did not undo it.
  refuseInserts(u"songs"_s, u"NEW.id = 'bad'"_s);

  EXPECT_THROW(runTask(store->applyMergedBatch(
                   kSyncedBand, {mergedWrite(u"new"_s, with(songFieldsOf(u"N"_s), u"artRev"_s, Value(3))),
                                 mergedWrite(u"bad"_s, songFieldsOf(u"B"_s))})),
               SqliteError);

  EXPECT_EQ(count(u"songs"_s), 0);
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SongHooksTest, UnsetHooksAreSkipped) {
  // A second store on the same database, to which no hook was bound; the calls must work without
  // one.
  const DriftSongSyncStore bare(db());
  EXPECT_TRUE(
      runTask(bare.applyMerged(kSyncedBand, mergedWrite(u"new"_s, with(songFieldsOf(u"N"_s), u"artRev"_s, Value(3))))));
  runTask(bare.confirmPushed(u"new"_s, songFieldsOf(u"N"_s)));
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SongHooksTest, OnlyAWriteThatMakesASongSyncedCallsTheSyncedHook) {
  addSong({.id = u"pending"_s, .base = u"{}"_s, .pending = true});
  addSong({.id = u"stays"_s, .base = u"{}"_s, .pending = true});

  const ValueMap cleared = fieldsOf(u"pending"_s);
  // The fields stay the same; it is the last argument, false, that ends the pending state and so
  // calls the hook.
  ASSERT_TRUE(runTask(store->applyMerged(kSyncedBand, mergedWrite(u"pending"_s, cleared, cleared, false))));
  EXPECT_EQ(calls, QStringList{u"synced"_s});

  calls.clear();
  const ValueMap kept = fieldsOf(u"stays"_s);
  // Written just the same, but the song stays pending, so there is no call.
  ASSERT_TRUE(runTask(store->applyMerged(kSyncedBand, mergedWrite(u"stays"_s, kept, kept, true))));
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SongHooksTest, AConfirmationOfAFoundSongCallsTheSyncedHookAfterItsCommit) {
  addSong({.id = u"edited"_s, .pending = true});

  // The pushed title is not the one in the row, so the song counts as edited since and stays
  // pending. The hook is called all the same, because the row was found and confirmed.
  runTask(store->confirmPushed(u"edited"_s, songFieldsOf(u"Pushed before the edit"_s)));
  EXPECT_EQ(column(u"songs"_s, u"edited"_s, u"pending_sync"_s), SqlValue(1));
  EXPECT_EQ(calls, QStringList{u"synced"_s});
  EXPECT_EQ(syncedHook.lastStatementSeen, u"COMMIT"_s);

  runTask(store->confirmPushed(u"missing"_s, songFieldsOf(u"M"_s)));
  // Still the one call from before: a confirmation that finds no row adds none.
  EXPECT_EQ(calls, QStringList{u"synced"_s});
}

// Merges one new song through a store that boundTo ties to an open transaction.
QCoro::Task<> mergeInside(AppDatabase* database, const DriftSongSyncStore* store) {
  auto running = database->transaction([database, store](Transaction& tx) -> QCoro::Task<> {
    auto merge = store->boundTo(DatabaseBinding(*database, tx))
                     .applyMerged(kSyncedBand, mergedWrite(u"new"_s, songFieldsOf(u"N"_s)));
    co_await merge;
  });
  co_await running;
}

TEST_F(SongHooksTest, AStoreBoundToARunningTransactionKeepsTheHooks) {
  runTask(mergeInside(&db(), &*store));
  // The fixture's hook was called, so boundTo takes the hooks along to the store it gives.
  EXPECT_EQ(calls, QStringList{u"synced"_s});
  EXPECT_EQ(count(u"songs"_s), 1);
}

// Inside one transaction: a merge that changes the art revision of a new
// song, then a confirmation of it, both through the store bound to the
// transaction, then a read, so that the last savepoint's end is not the last
// statement; then the action fails when `fail`.
QCoro::Task<> mergeConfirmAndRead(AppDatabase* database, const DriftSongSyncStore* store, bool fail) {
  auto running = database->transaction([database, store, fail](Transaction& tx) -> QCoro::Task<> {
    const DriftSongSyncStore bound = store->boundTo(DatabaseBinding(*database, tx));
    auto merge =
        bound.applyMerged(kSyncedBand, mergedWrite(u"new"_s, with(songFieldsOf(u"N"_s), u"artRev"_s, Value(2))));
    co_await merge;
    auto confirm = bound.confirmPushed(u"new"_s, songFieldsOf(u"N"_s));
    co_await confirm;
    auto read = tx.select(u"SELECT id FROM songs"_s);
    co_await read;
    if (fail) throw StateError(u"given up"_s);
  });
  co_await running;
}

TEST_F(SongHooksTest, ABoundStoresHooksWaitForTheOutermostCommitAndNeverRunAfterARollback) {
  runTask(mergeConfirmAndRead(&db(), &*store, false));
  // The merge gives "art" and "synced" and the confirmation the second "synced", so calls of
  // separate operations are not joined into one.
  EXPECT_EQ(calls, (QStringList{u"art"_s, u"synced"_s, u"synced"_s}));
  EXPECT_EQ(artHook.lastStatementSeen, u"COMMIT"_s);
  EXPECT_EQ(syncedHook.lastStatementSeen, u"COMMIT"_s);

  // The second run merges "new" without expected fields, which would be refused if the row were
  // still there.
  exec(u"DELETE FROM songs"_s);
  calls.clear();
  // Both operations had succeeded before the action threw, so their waiting calls must be dropped
  // along with the rows.
  EXPECT_THROW(runTask(mergeConfirmAndRead(&db(), &*store, true)), StateError);
  EXPECT_EQ(count(u"songs"_s), 0);
  EXPECT_TRUE(calls.isEmpty());
}

// A merge through the store bound to a savepoint that then fails: by the
// action after the merge, or by the store's own batch.
QCoro::Task<> failingMergeIn(DatabaseBinding tx, const DriftSongSyncStore* store, bool batch) {
  const DriftSongSyncStore bound = store->boundTo(tx);
  // Has an art revision, so a call that outlived the rollback would show up as "art" in the list.
  const MergedWrite art = mergedWrite(u"dropped"_s, with(songFieldsOf(u"D"_s), u"artRev"_s, Value(3)));
  if (batch) {
    // Fails only if inserts of "bad" are refused, which the calling test has to arrange.
    auto merges = bound.applyMergedBatch(kSyncedBand, {art, mergedWrite(u"bad"_s, songFieldsOf(u"B"_s))});
    co_await merges;
  } else {
    auto merge = bound.applyMerged(kSyncedBand, art);
    co_await merge;
    // The merge itself succeeded, so the savepoint is undone by this error alone.
    throw StateError(u"given up"_s);
  }
}

// Keeps one merged song, then runs failingMergeIn in a savepoint of the
// same transaction and goes on after its failure; the transaction commits.
QCoro::Task<> keepOneDropOne(AppDatabase* database, const DriftSongSyncStore* store, bool batch) {
  auto running = database->transaction([database, store, batch](Transaction& tx) -> QCoro::Task<> {
    const DatabaseBinding outer(*database, tx);
    auto kept = store->boundTo(outer).applyMerged(kSyncedBand, mergedWrite(u"kept"_s, songFieldsOf(u"K"_s)));
    co_await kept;
    // The binding is moved into the coroutine's by-value parameter, so it lives as long as the
    // coroutine does.
    auto nested = outer.transaction(
        [store, batch](DatabaseBinding inner) { return failingMergeIn(std::move(inner), store, batch); });
    bool failed = false;
    try {
      // Caught here so that the error ends the savepoint but not the transaction around it.
      co_await nested;
    } catch (const std::exception&) {
      failed = true;
    }
    // Without this, a savepoint that went through would not be reported as the cause.
    if (!failed) throw StateError(u"the savepoint did not fail"_s);
  });
  co_await running;
}

TEST_F(SongHooksTest, ARolledBackSavepointDropsItsHooksWhileTheOthersRunAfterTheCommit) {
  refuseInserts(u"songs"_s, u"NEW.id = 'bad'"_s);
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "the store's own batch fails" : "the action fails after the merge");
    // Each round merges "kept" as a new row, so the one from the round before has to go.
    exec(u"DELETE FROM songs"_s);
    calls.clear();
    runTask(keepOneDropOne(&db(), &*store, batch));
    // The single call belongs to "kept"; the dropped song would have added "art" and another
    // "synced".
    EXPECT_EQ(calls, QStringList{u"synced"_s});
    EXPECT_EQ(syncedHook.lastStatementSeen, u"COMMIT"_s);
    EXPECT_EQ(count(u"songs"_s), 1);
  }
}

}  // namespace
