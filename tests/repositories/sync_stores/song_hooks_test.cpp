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
    store.emplace(db());
    artHook.bind(store->onArtRevChanged);
    syncedHook.bind(store->onSongsSynced);
    startTrace();
  }

  ValueMap fieldsOf(const QString& id) { return runTask(store->stateOf(id))->fields; }

  QStringList calls;
  CountingHook artHook{u"art"_s, &calls, &traced};
  CountingHook syncedHook{u"synced"_s, &calls, &traced};
  std::optional<DriftSongSyncStore> store;
};

TEST_F(SongHooksTest, ABatchCallsTheArtHookThenTheSyncedHookOnceEachAfterTheCommit) {
  addSong({.id = u"art"_s, .base = uR"({"artRev":1})"_s, .artRev = 1});
  const ValueMap expected = fieldsOf(u"art"_s);

  const QSet<QString> refused = runTask(store->applyMergedBatch(
      kSyncedBand, {mergedWrite(u"new"_s, songFieldsOf(u"N"_s)),
                    mergedWrite(u"art"_s, with(expected, u"artRev"_s, Value(2)), expected, false)}));

  EXPECT_TRUE(refused.isEmpty());
  EXPECT_EQ(calls, (QStringList{u"art"_s, u"synced"_s}));
  EXPECT_EQ(artHook.lastStatementSeen, u"COMMIT"_s);
  EXPECT_EQ(syncedHook.lastStatementSeen, u"COMMIT"_s);
}

TEST_F(SongHooksTest, AFailedBatchWritesNothingAndCallsNoHook) {
  refuseInserts(u"songs"_s, u"NEW.id = 'bad'"_s);

  EXPECT_THROW(runTask(store->applyMergedBatch(
                   kSyncedBand, {mergedWrite(u"new"_s, with(songFieldsOf(u"N"_s), u"artRev"_s, Value(3))),
                                 mergedWrite(u"bad"_s, songFieldsOf(u"B"_s))})),
               SqliteError);

  EXPECT_EQ(count(u"songs"_s), 0);
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SongHooksTest, UnsetHooksAreSkipped) {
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
  ASSERT_TRUE(runTask(store->applyMerged(kSyncedBand, mergedWrite(u"pending"_s, cleared, cleared, false))));
  EXPECT_EQ(calls, QStringList{u"synced"_s});

  calls.clear();
  const ValueMap kept = fieldsOf(u"stays"_s);
  ASSERT_TRUE(runTask(store->applyMerged(kSyncedBand, mergedWrite(u"stays"_s, kept, kept, true))));
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SongHooksTest, AConfirmationOfAFoundSongCallsTheSyncedHookAfterItsCommit) {
  addSong({.id = u"edited"_s, .pending = true});

  runTask(store->confirmPushed(u"edited"_s, songFieldsOf(u"Pushed before the edit"_s)));
  EXPECT_EQ(column(u"songs"_s, u"edited"_s, u"pending_sync"_s), SqlValue(1));
  EXPECT_EQ(calls, QStringList{u"synced"_s});
  EXPECT_EQ(syncedHook.lastStatementSeen, u"COMMIT"_s);

  runTask(store->confirmPushed(u"missing"_s, songFieldsOf(u"M"_s)));
  EXPECT_EQ(calls, QStringList{u"synced"_s});
}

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
  EXPECT_EQ(calls, QStringList{u"synced"_s});
  EXPECT_EQ(count(u"songs"_s), 1);
}

}  // namespace
