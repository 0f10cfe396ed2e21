// The push side of the engine: sweeps and their limits, pushes over the
// in-memory cloud side and the real sync stores, the failures of each leg,
// and what a confirmed push leaves in the rows.

#include "records/setlist_fields.h"
#include "records/song_fields.h"
#include "support/run_task.h"
#include "sync/sync_engine_fixture.h"
#include "sync/sync_errors.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

using std::chrono::seconds;

// Pushes that only record their rows and end when the test says so; an
// ended push leaves its rows clean, as a confirmed one would.
struct RecordedPushes {
  // started[i] and ends[i] belong to the same push, because recordPush() appends to both lists
  // together.
  QList<QStringList> started;
  std::vector<std::shared_ptr<QPromise<void>>> ends;
};

// The arguments are taken by value because the coroutine outlives the call and stays suspended
// until the test ends the push. A QCoro task starts running at once, so the ids are on record as
// soon as the hook is called.
QCoro::Task<> recordPush(std::shared_ptr<RecordedPushes> pushes, QStringList ids) {
  auto end = std::make_shared<QPromise<void>>();
  end->start();
  pushes->started.push_back(ids);
  pushes->ends.push_back(end);
  // Until the promise is finished the task stays open and the engine counts the push as in flight,
  // which is how the tests reach the limits.
  co_await end->future();
}

std::vector<qsizetype> sizesOf(const QList<QStringList>& pushes) {
  std::vector<qsizetype> sizes;
  for (const QStringList& ids : pushes) sizes.push_back(ids.size());
  return sizes;
}

// Sweeps are real here and pushes are not: the hook takes the ids that a sweep hands out, and
// endPush() plays the part of the server's confirmation.
class SyncSweepTest : public SyncEngineFixture {
 protected:
  void SetUp() override {
    SyncEngineFixture::SetUp();
    realSweeps = true;
    // The hook keeps its own shared pointer to the record. A test that wants an empty record
    // assigns through *pushes and leaves the pointer alone, so both sides go on using the same
    // object.
    pushHook = [pushes = pushes](QStringList ids) { return recordPush(pushes, std::move(ids)); };
  }
  void dirtySongs(int count) {
    seedSongs(kSyncedBand, count);
    exec(u"UPDATE songs SET pending_sync = 1"_s, {}, {u"songs"_s});
  }
  // Ends the push `index`, its rows clean.
  void endPush(qsizetype index) {
    // Placeholders and arguments grow together, one of each per id, so a group of 250 gives 250
    // question marks.
    QStringList marks;
    SqlArgs args;
    for (const QString& id : pushes->started[index]) {
      marks << u"?"_s;
      args.push_back(SqlValue(id));
    }
    // The rows have to be clean before the push ends. Otherwise the sweep that follows would find
    // them dirty and no longer in flight, and would push them again.
    exec(u"UPDATE songs SET pending_sync = 0 WHERE id IN (%1)"_s.arg(marks.join(u',')), args, {u"songs"_s});
    pushes->ends[static_cast<size_t>(index)]->finish();
    settle();
  }
  void endAll() {
    // The size is read anew on each pass, since an ended push makes room for the next one. With 63
    // rows the loop begins with 8 pushes on record and stops after 63.
    for (qsizetype ended = 0; ended < pushes->started.size(); ++ended) endPush(ended);
  }
  std::shared_ptr<RecordedPushes> pushes = std::make_shared<RecordedPushes>();
};

TEST_F(SyncSweepTest, FewRowsGoOneByOneEightAtATime) {
  // One row fewer than the 64 at which a sweep builds a group, so each push carries a single row.
  dirtySongs(63);
  makeEngine();
  engine().start();
  waitFor([&] { return pushes->started.size() == 8; });
  // The wait is met at the eighth push; settling lets a ninth show up if the limit did not hold.
  settle();
  EXPECT_EQ(pushes->started.size(), 8);
  // 55 rows are still waiting, so the engine has to remember that another sweep is due.
  EXPECT_TRUE(SyncEngineTestAccess::resweep(engine()));
  endAll();
  EXPECT_EQ(pushes->started.size(), 63);
  EXPECT_EQ(sizesOf(pushes->started), std::vector<qsizetype>(63, 1));
  EXPECT_EQ(count(u"songs"_s, u"pending_sync = 1"_s), 0);
}

TEST_F(SyncSweepTest, ManyRowsAreCutIntoGroups) {
  // A group of 250 is cut off as long as at least 64 rows remain after it. From 313 rows 63 would
  // remain, so they stay one group; from 314 exactly 64 remain, which gives 250 and 64. In the
  // same way 563 becomes 250 and 313, and 564 becomes 250, 250 and 64.
  const std::vector<std::pair<int, std::vector<qsizetype>>> cuts{
      {64, {64}}, {313, {313}}, {314, {250, 64}}, {563, {250, 313}}, {564, {250, 250, 64}}};
  for (const auto& [rows, groups] : cuts) {
    exec(u"DELETE FROM songs"_s, {}, {u"songs"_s});
    *pushes = {};
    dirtySongs(rows);
    makeEngine();
    engine().start();
    waitFor([&] { return static_cast<size_t>(pushes->started.size()) == groups.size(); });
    settle();
    EXPECT_EQ(sizesOf(pushes->started), groups) << rows;
    // The next round's rows are not this engine's business.
    engine().stop();
    endAll();
  }
}

TEST_F(SyncSweepTest, FourThousandRowsDrainInGroupsFourAtATime) {
  // 4000 rows make 16 groups of 250. Four are in flight at a time, so twelve are left when the
  // first check runs.
  dirtySongs(4000);
  makeEngine();
  engine().start();
  waitFor([&] { return pushes->started.size() == 4; });
  settle();
  EXPECT_EQ(pushes->started.size(), 4);
  EXPECT_EQ(SyncEngineTestAccess::groupsInFlight(engine()), 4);
  EXPECT_TRUE(SyncEngineTestAccess::resweep(engine()));
  endAll();
  EXPECT_EQ(sizesOf(pushes->started), std::vector<qsizetype>(16, 250));
}

TEST_F(SyncSweepTest, SweepsAskedDuringASweepRunOnceMore) {
  dirtySongs(2);
  makeEngine();
  engine().start();
  waitFor([&] { return pushes->started.size() == 2; });
  endAll();
  const qsizetype before = pushes->started.size();
  // Rows dirty again; three requests during one sweep give one more sweep.
  exec(u"UPDATE songs SET pending_sync = 1"_s, {}, {u"songs"_s});
  // The first call starts a sweep; the other three arrive while it runs and merge into one
  // request. The two rows give two pushes, and the sweep after that finds both in flight and adds
  // none.
  SyncEngineTestAccess::sweep(engine());
  SyncEngineTestAccess::sweep(engine());
  SyncEngineTestAccess::sweep(engine());
  SyncEngineTestAccess::sweep(engine());
  settle();
  EXPECT_EQ(pushes->started.size(), before + 2) << "the sweep after it found the rows in flight";
  EXPECT_TRUE(SyncEngineTestAccess::resweep(engine()));
  // A stop during the dirty-id read pushes nothing.
  SyncEngineTestAccess::sweep(engine());
  engine().stop();
  settle();
  EXPECT_EQ(pushes->started.size(), before + 2);
  endAll();
}

// Songs on the server and in the library, in step.
class SyncPushTest : public SyncEngineFixture {
 protected:
  void SetUp() override {
    SyncEngineFixture::SetUp();
    realSweeps = true;
    remote = std::make_shared<InMemoryRemoteStore>(u"songs"_s);
  }
  // A song both sides hold; its row's base is the server copy.
  ValueMap syncedSong(const QString& id, const QString& title = u"Song"_s) {
    const ValueMap doc = songDoc(id, title);
    remote->writeAsAnotherDevice(kSyncedBand, id, doc);
    storeRow(id, doc, remote->document(kSyncedBand, id), false);
    return doc;
  }
  // The base is stored back as it was, because the engine works out from it what was edited.
  // ASSERT_TRUE leaves just this helper, so on a missing row the calling test goes on.
  void editTitle(const QString& id, const QString& title) {
    std::optional<SyncRow> row = rowOf(id);
    ASSERT_TRUE(row.has_value());
    row->fields.set(u"title"_s, Value(title));
    storeRow(id, row->fields, row->base, true);
  }
  // A song made here and never pushed.
  void localSong(const QString& id, const QString& title = u"New"_s) {
    // A row that is pending and has no base is a create.
    storeRow(id, songDoc(id, title), std::nullopt, true);
  }
  // A missing document comes back as an empty map, so a test that dereferences one of its fields
  // relies on the document being there.
  ValueMap serverFields(const QString& id) { return remote->document(kSyncedBand, id).value_or(ValueMap{}); }
  // Also false when there is no row, so waitClean() takes a deleted row for a clean one.
  bool pending(const QString& id) {
    const std::optional<SyncRow> row = rowOf(id);
    return row && row->pendingSync;
  }
  // The rows clean and no push in flight. The echo of a write can settle
  // its row before the push has read the write back: a failure injected
  // then would go to that read-back instead of the next write.
  void waitClean(const QStringList& ids) {
    waitFor([&] {
      return SyncEngineTestAccess::legsInFlight(engine()) == 0 &&
             std::none_of(ids.begin(), ids.end(), [&](const QString& id) { return pending(id); });
    });
    settle();
  }
  const QString error(const QString& text) { return u"Sync error (band-synced): "_s + text; }
};

TEST_F(SyncPushTest, AnEditIsWrittenReadBackAndConfirmed) {
  syncedSong(u"s"_s);
  makeEngine();
  startAndSettle();
  remote->writeAsAnotherDevice(kSyncedBand, u"s"_s, {{u"capoPosition"_s, Value(2)}});
  settle();
  editTitle(u"s"_s, u"Renamed"_s);
  waitClean({u"s"_s});
  const ValueMap server = serverFields(u"s"_s);
  EXPECT_EQ(server.get(u"title"_s)->toString(), u"Renamed"_s);
  // The edit is this engine's first write, so it carries write id 1, which the log line below
  // shows as 00000001.
  EXPECT_EQ(server.get(u"writeId"_s)->toString(), writeIdOf(1));
  EXPECT_EQ(server.get(u"capoPosition"_s)->toInt(), 2) << "a field of a newer version stays";
  EXPECT_EQ(server.get(u"updatedBy"_s)->toString(), u"other"_s) << "a title edit claims nothing";
  const std::optional<SyncRow> row = rowOf(u"s"_s);
  // The confirmed copy becomes the new base, so the next edit is compared with "Renamed" and no
  // longer with "Song".
  EXPECT_EQ(row->base->get(u"title"_s)->toString(), u"Renamed"_s);
  EXPECT_TRUE(SyncEngineTestAccess::sentWrites(engine(), u"s"_s).isEmpty());
  EXPECT_EQ(loggedCount(u"sync: push confirmed (band-synced/InMemoryRemoteStore): 1 row(s) at t+"_s), 1);
  EXPECT_EQ(loggedCount(u" ms, write 00000001"_s), 1);
  EXPECT_TRUE(conflicts.isEmpty());
}

// The server's chart changed before this device merged it: the rewrite is
// refused, the server's chart stays, this one is kept as the conflict copy,
// and the merged row goes up once more.
TEST_F(SyncPushTest, AChartRewriteIsWrittenOnlyOverTheChartItWasMadeFrom) {
  syncedSong(u"s"_s);
  makeEngine();
  startAndSettle();
  // Without echoes the listen stays silent about the other chart, and the refused write is how the
  // engine learns of it.
  remote->setEchoes(false);
  ValueMap theirs = songDoc(u"s"_s, u"Song"_s, u"[G]Their new chart"_s);
  remote->writeAsAnotherDevice(kSyncedBand, u"s"_s, {{u"chordproBody"_s, *theirs.get(u"chordproBody"_s)}});
  std::optional<SyncRow> row = rowOf(u"s"_s);
  row->fields.set(u"chordproBody"_s, Value(u"[D]My new chart"_s));
  row->fields.set(u"updatedBy"_s, Value(u"me"_s));
  storeRow(u"s"_s, row->fields, row->base, true);
  waitClean({u"s"_s});
  // Push counts the single write that has no condition. Zero shows that the chart rewrite did not
  // take that path.
  EXPECT_EQ(remote->calls(RemoteOperation::Push), 0) << "never written blindly";
  EXPECT_EQ(serverFields(u"s"_s).get(u"chordproBody"_s)->toString(), u"[G]Their new chart"_s);
  EXPECT_EQ(rowOf(u"s"_s)->fields.get(u"chordproBody"_s)->toString(), u"[G]Their new chart"_s);
  EXPECT_EQ(conflicts, (QList<ReportedConflict>{{u"s"_s, {u"chordproBody"_s}}}));
}

TEST_F(SyncPushTest, AGuardedRowOfAGroupGoesAlone) {
  // Together with the song "tempo" this makes 100 dirty rows, enough for a sweep to build a group.
  // The 99 share one batch, and the chart rewrite leaves the group for a conditional write.
  seedSongs(kSyncedBand, 99);
  exec(u"UPDATE songs SET pending_sync = 1, updated_at = updated_at - 10"_s, {}, {u"songs"_s});
  const ValueMap doc = syncedSong(u"tempo"_s);
  std::optional<SyncRow> row = rowOf(u"tempo"_s);
  row->fields.set(u"chordproBody"_s, Value(u"{tempo: 90}\n[C]La"_s));
  storeRow(u"tempo"_s, row->fields, row->base, true);
  makeEngine();
  startAndSettle();
  waitFor([&] { return count(u"songs"_s, u"pending_sync = 1"_s) == 0; }, seconds(30));
  settle();
  EXPECT_EQ(remote->calls(RemoteOperation::Batch), 1);
  EXPECT_EQ(remote->calls(RemoteOperation::ConditionalPush), 1);
  EXPECT_EQ(serverFields(u"tempo"_s).get(u"chordproBody"_s)->toString(), u"{tempo: 90}\n[C]La"_s);
  EXPECT_EQ(loggedCount(u"sync: push confirmed (band-synced/InMemoryRemoteStore): 99 row(s)"_s), 1);
}

TEST_F(SyncPushTest, AGroupOverItsPayloadBudgetLeavesTheRestForTheNextSweep) {
  seedSongs(kSyncedBand, 64);
  // SQLite's printf repeats the x 20000 times, so the 64 rows carry 1,280,000 characters of chart
  // text, more than one group may send.
  exec(u"UPDATE songs SET pending_sync = 1, chordpro_body = printf('%.20000c', 'x')"_s, {}, {u"songs"_s});
  makeEngine();
  startAndSettle();
  waitFor([&] { return count(u"songs"_s, u"pending_sync = 1"_s) == 0; }, seconds(30));
  settle();
  // The rows left over after this batch are fewer than 64, so later sweeps send them one by one
  // and no second batch follows.
  EXPECT_EQ(remote->calls(RemoteOperation::Batch), 1);
  EXPECT_GT(remote->calls(RemoteOperation::Push), 0) << "the rows past the budget went in later sweeps";
}

TEST_F(SyncPushTest, AnUnconfirmedCreateIsFoldedOrWrittenAgain) {
  // With sweeps off, the two push() calls below are what writes, so the remote calls can be
  // counted exactly.
  realSweeps = false;
  // This setting is the stored ledger of writes that were sent and not yet confirmed, keyed by row
  // id. It is filled before the engine is made, so the engine starts with both entries.
  runTask(repos().settings().set(u"sync.sent_writes/band-synced/songs"_s,
                                 uR"({"there": [{"title": "New"}], "lost": [{"title": "New"}]})"_s));
  localSong(u"there"_s);
  localSong(u"lost"_s);
  makeEngine();
  startAndSettle();
  // The earlier write landed; its echo is still on its way.
  remote->setEchoes(false);
  ValueMap earlier = songDoc(u"there"_s, u"New"_s);
  earlier.set(u"writeId"_s, Value(u"earlier"_s));
  remote->writeAsAnotherDevice(kSyncedBand, u"there"_s, earlier);
  // Neither row has a base, but both have a ledger entry, so the engine reads the server before it
  // writes. It finds "there" with the title that was sent and takes it as confirmed; "lost" is not
  // found and is written again. That makes two reads and one write.
  SyncEngineTestAccess::push(engine(), {u"there"_s});
  SyncEngineTestAccess::push(engine(), {u"lost"_s});
  waitFor([&] { return rowOf(u"there"_s)->base && rowOf(u"lost"_s)->base; });
  settle();
  EXPECT_EQ(remote->calls(RemoteOperation::ServerRead), 2);
  EXPECT_EQ(remote->calls(RemoteOperation::Push), 1);
  EXPECT_EQ(serverFields(u"there"_s).get(u"writeId"_s)->toString(), u"earlier"_s) << "folded without a write";
  EXPECT_EQ(serverFields(u"lost"_s).get(u"title"_s)->toString(), u"New"_s);
  EXPECT_FALSE(pending(u"lost"_s));
  EXPECT_FALSE(pending(u"there"_s));
  // Both are confirmed, the folded one too: the ledger forgets them without
  // waiting for a sweep, which may never come once nothing is pending.
  EXPECT_TRUE(SyncEngineTestAccess::sentWrites(engine(), u"there"_s).isEmpty());
  EXPECT_TRUE(SyncEngineTestAccess::sentWrites(engine(), u"lost"_s).isEmpty());
}

TEST_F(SyncPushTest, ASingleReadBackWithoutTheWriteIdIsARejection) {
  syncedSong(u"s"_s);
  makeEngine();
  startAndSettle();
  // An echo could settle the row by itself. Without echoes the read-back decides alone.
  remote->setEchoes(false);
  remote->holdNext(RemoteOperation::ReadBack);
  editTitle(u"s"_s, u"Mine"_s);
  waitFor([&] { return remote->heldCalls() == 1; });
  // While the read-back is held, another device replaces the write id. The read-back then finds
  // "theirs" instead of the id this push sent and counts the write as refused.
  remote->writeAsAnotherDevice(kSyncedBand, u"s"_s, {{u"writeId"_s, Value(u"theirs"_s)}});
  remote->release();
  const QString rejected =
      u"push of s was not acknowledged server-side (rejected write); row kept dirty for retry (issue #391)"_s;
  waitFor([&] { return loggedCount(error(rejected)) == 1; });
  settle();
  EXPECT_TRUE(SyncEngineTestAccess::failed(engine(), u"s"_s));
  EXPECT_TRUE(SyncEngineTestAccess::rejected(engine(), u"s"_s));
  EXPECT_TRUE(pending(u"s"_s));
  EXPECT_EQ(status->phase(), SyncPhase::error);
  // Held while unchanged; the retry re-stamps, releases and pushes it.
  SyncEngineTestAccess::sweep(engine());
  settle();
  // Still the first push: the sweep passes over a failed row that has not changed.
  EXPECT_EQ(remote->calls(RemoteOperation::Push), 1);
  advance(kSyncRetryDelay);
  waitClean({u"s"_s});
  EXPECT_EQ(remote->calls(RemoteOperation::Push), 2);
  EXPECT_FALSE(SyncEngineTestAccess::failed(engine(), u"s"_s));
}

TEST_F(SyncPushTest, GroupRowsNotReadBackGoSolo) {
  realSweeps = false;
  const QStringList group{u"g0"_s, u"g1"_s, u"g2"_s, u"g3"_s, u"g4"_s};
  for (const QString& id : group) localSong(id);
  makeEngine();
  startAndSettle();
  remote->setEchoes(false);
  remote->holdNext(RemoteOperation::GroupReadBack);
  SyncEngineTestAccess::push(engine(), group);
  waitFor([&] { return remote->heldCalls() == 1; });
  // Just the write ids of g1 and g3 change; their other fields stay as sent. The group read-back
  // therefore misses two ids of five, and g0, g2 and g4 are confirmed.
  remote->writeAsAnotherDevice(kSyncedBand, u"g1"_s, {{u"writeId"_s, Value(u"x"_s)}});
  remote->writeAsAnotherDevice(kSyncedBand, u"g3"_s, {{u"writeId"_s, Value(u"x"_s)}});
  remote->release();
  const QString line =
      u"sync: push group failed for 2 of 5 rows, retrying each alone (band-synced): not acknowledged server-side"_s;
  waitFor([&] { return loggedCount(line) == 1; });
  settle();
  EXPECT_FALSE(pending(u"g0"_s));
  EXPECT_TRUE(pending(u"g1"_s));
  EXPECT_TRUE(SyncEngineTestAccess::solo(engine(), u"g1"_s) && SyncEngineTestAccess::solo(engine(), u"g3"_s));
  EXPECT_GE(sweepsAsked, 1) << "a group's end asks for a sweep";
  // The solo creates are probed: their earlier write is there, so they fold.
  SyncEngineTestAccess::useRealSweeps(engine());
  SyncEngineTestAccess::sweep(engine());
  waitClean(group);
  // One read each for g1 and g3, and still the one batch: the server already holds what was sent,
  // so both are confirmed without a second write.
  EXPECT_EQ(remote->calls(RemoteOperation::ServerRead), 2);
  EXPECT_EQ(remote->calls(RemoteOperation::Batch), 1);
}

TEST_F(SyncPushTest, AFailedBatchWriteSendsEveryRowAloneWithoutAFailure) {
  realSweeps = false;
  const QStringList group{u"g0"_s, u"g1"_s, u"g2"_s};
  // These rows have a base, unlike the creates of the test before, so sending them alone takes
  // three plain writes.
  for (const QString& id : group) syncedSong(id);
  makeEngine();
  startAndSettle();
  for (const QString& id : group) editTitle(id, u"Again"_s);
  // Set right before the push, so that the batch write is the call that takes the failure.
  remote->failNext(kGrpcAborted, u"commit aborted"_s);
  SyncEngineTestAccess::push(engine(), group);
  waitFor([&] {
    return loggedCount(u"sync: push group failed for 3 of 3 rows, retrying each alone (band-synced): "_s) == 1;
  });
  settle();
  // An aborted group says nothing about a single row, so none is marked as failed and no error
  // line is logged.
  EXPECT_FALSE(SyncEngineTestAccess::failed(engine(), u"g0"_s));
  SyncEngineTestAccess::useRealSweeps(engine());
  SyncEngineTestAccess::sweep(engine());
  waitClean(group);
  EXPECT_EQ(remote->calls(RemoteOperation::Push), 3);
  EXPECT_EQ(loggedCount(u"Sync error"_s), 0);
}

TEST_F(SyncPushTest, ASingleFailureWaitsWhileOfflineAndIsShownOnline) {
  syncedSong(u"s"_s);
  makeEngine();
  startAndSettle();
  // A snapshot from the cache tells the engine that it is offline. An unavailable server then
  // leaves the row held and not failed, and the next snapshot from the server releases it.
  remote->deliverConnectivity(kSyncedBand, {.isFromCache = true, .hasPendingWrites = false});
  settle();
  remote->failNext(kGrpcUnavailable, u"no route"_s);
  editTitle(u"s"_s, u"Offline"_s);
  waitFor([&] { return loggedCount(u"Sync push of band-synced/s waits for the server: "_s) == 1; });
  EXPECT_FALSE(SyncEngineTestAccess::failed(engine(), u"s"_s));
  EXPECT_TRUE(SyncEngineTestAccess::held(engine(), u"s"_s));
  // Online again: the hold is released and the row is pushed.
  remote->deliverConnectivity(kSyncedBand, {.isFromCache = false, .hasPendingWrites = false});
  waitClean({u"s"_s});

  // A denied permission is an answer from the server, so the row is marked failed and rejected
  // instead of held.
  remote->failNext(kGrpcPermissionDenied, u"denied"_s);
  editTitle(u"s"_s, u"Online"_s);
  waitFor([&] { return SyncEngineTestAccess::failed(engine(), u"s"_s); });
  EXPECT_TRUE(SyncEngineTestAccess::rejected(engine(), u"s"_s));
  EXPECT_EQ(status->phase(), SyncPhase::error);
  // An edit makes the failed row pushable before the retry.
  editTitle(u"s"_s, u"Edited"_s);
  waitClean({u"s"_s});
  EXPECT_FALSE(SyncEngineTestAccess::failed(engine(), u"s"_s));
}

TEST_F(SyncPushTest, TheRetryRestampsReleasesAndPushesAndCleanRowsDropTheirFailures) {
  syncedSong(u"s"_s);
  syncedSong(u"t"_s);
  // Filled when makeEngine() wraps the row store, so it can be dereferenced from then on and not
  // earlier.
  std::shared_ptr<bool> failRestamps;
  makeEngine(SyncedCollection::Songs, {}, [&](std::unique_ptr<SyncRowStore> inner) {
    auto hooked = std::make_unique<HookedRows>(std::move(inner));
    failRestamps = hooked->failRestamps;
    return hooked;
  });
  startAndSettle();
  remote->failNext(kGrpcPermissionDenied, u"denied"_s);
  editTitle(u"s"_s, u"Mine"_s);
  waitFor([&] { return SyncEngineTestAccess::rejected(engine(), u"s"_s); });
  *failRestamps = true;
  advance(kSyncRetryDelay);
  waitClean({u"s"_s});
  // A restamp that fails is logged and does not stop the retry: the row is pushed and comes out
  // clean.
  EXPECT_EQ(loggedCount(u"Sync could not restamp band-synced/s for retry: database is locked"_s), 1);

  // A failed row that stops being dirty takes its failure with it: healthy,
  // not synced.
  remote->failNext(kGrpcPermissionDenied, u"denied"_s);
  editTitle(u"t"_s, u"Mine"_s);
  waitFor([&] { return SyncEngineTestAccess::failed(engine(), u"t"_s); });
  // Kept from while the row is failing, so the last check can show that dropping a failure does
  // not count as a sync.
  const auto syncedAt = status->lastSyncedAt();
  exec(u"UPDATE songs SET pending_sync = 0 WHERE id = 't'"_s, {}, {u"songs"_s});
  waitFor([&] { return !SyncEngineTestAccess::failed(engine(), u"t"_s); });
  settle();
  EXPECT_EQ(status->phase(), SyncPhase::idle);
  EXPECT_EQ(status->lastSyncedAt(), syncedAt);
}

TEST_F(SyncPushTest, AHangingWriteWaitsWhileOfflineAndFailsOnceOnline) {
  syncedSong(u"s"_s);
  makeEngine();
  startAndSettle();
  remote->deliverConnectivity(kSyncedBand, {.isFromCache = true, .hasPendingWrites = false});
  settle();
  // The hold is set before the edit, because the edit itself sets off the sweep that pushes the
  // row.
  remote->holdNext(RemoteOperation::Push);
  editTitle(u"s"_s, u"Hanging"_s);
  waitFor([&] { return remote->heldCalls() == 1; });
  // Twice the limit passes while the write hangs, and offline this must not fail the row.
  advance(kSyncPushLegLimit);
  advance(kSyncPushLegLimit);
  settle();
  const QString hung =
      u"push write for s did not resolve within 0:02:00.000000; treating the row as failed so it retries instead of "
      u"sitting in flight forever (issue #971)"_s;
  EXPECT_EQ(loggedCount(hung), 0);
  remote->deliverConnectivity(kSyncedBand, {.isFromCache = false, .hasPendingWrites = false});
  settle();
  // Online, one more limit, two minutes according to the message above, turns the hanging write
  // into a failure.
  advance(kSyncPushLegLimit);
  waitFor([&] { return loggedCount(error(hung)) == 1; });
  EXPECT_TRUE(SyncEngineTestAccess::failed(engine(), u"s"_s));
  remote->release();
}

TEST_F(SyncPushTest, AStopDuringTheWriteTouchesNothing) {
  syncedSong(u"s"_s);
  makeEngine();
  startAndSettle();
  remote->holdNext(RemoteOperation::Push);
  editTitle(u"s"_s, u"Mine"_s);
  waitFor([&] { return remote->heldCalls() == 1; });
  // The engine stops while the write is open, so the result reaches a stopped engine. It must not
  // read back or confirm, and the row stays pending.
  engine().stop();
  remote->release();
  settle();
  EXPECT_EQ(remote->calls(RemoteOperation::ReadBack), 0);
  EXPECT_TRUE(pending(u"s"_s));
  EXPECT_EQ(loggedCount(u"push confirmed"_s), 0);
}

class SyncSetlistPushTest : public SyncEngineFixture {
 protected:
  void SetUp() override {
    SyncEngineFixture::SetUp();
    realSweeps = true;
    // The tests store rows before they call makeEngine(), so the collection is chosen here
    // already.
    collection = SyncedCollection::Setlists;
    remote = std::make_shared<InMemoryRemoteStore>(u"setlists"_s);
  }
  // Positions count from 0 in list order: songs a and c become a with order 0 and c with order 1.
  static Value entries(const QStringList& songs) {
    ValueList list;
    qint64 order = 0;
    for (const QString& song : songs)
      list.emplace_back(ValueMap{{u"songId"_s, Value(song)}, {u"order"_s, Value(order++)}});
    return Value(std::move(list));
  }
  ValueMap setlist(const QString& name, const QStringList& songs) {
    return {{u"name"_s, Value(name)},
            {u"entries"_s, entries(songs)},
            {u"updatedAt"_s, Value(now().toMSecsSinceEpoch())},
            {u"updatedBy"_s, Value(u"other"_s)},
            {u"deleted"_s, Value(false)}};
  }
  // The server copy has to be written first, because the row's base is read from it.
  void synced(const QString& id, const ValueMap& fields) {
    remote->writeAsAnotherDevice(kSyncedBand, id, fields);
    storeRow(id, fields, remote->document(kSyncedBand, id), false);
  }
};

TEST_F(SyncSetlistPushTest, ARefusedEntriesWriteMergesTheServerCopyAndPushesAgain) {
  synced(u"l"_s, setlist(u"Gig"_s, {u"a"_s}));
  makeEngine(SyncedCollection::Setlists);
  startAndSettle();
  // Another member added "c" meanwhile; this device adds "b".
  remote->setEchoes(false);
  remote->writeAsAnotherDevice(kSyncedBand, u"l"_s, {{u"entries"_s, entries({u"a"_s, u"c"_s})}});
  std::optional<SyncRow> row = rowOf(u"l"_s);
  // The base holds a, the server now holds a and c, and this row holds a and b, so each side has
  // added one song.
  row->fields.set(u"entries"_s, entries({u"a"_s, u"b"_s}));
  storeRow(u"l"_s, row->fields, row->base, true);
  waitFor([&] { return !rowOf(u"l"_s)->pendingSync; });
  settle();
  // The first write is refused because the entries on the server have moved on. After the merge
  // the second one is made against the new server copy and goes through.
  EXPECT_EQ(remote->calls(RemoteOperation::ConditionalPush), 2);
  const ValueList merged = remote->document(kSyncedBand, u"l"_s)->get(u"entries"_s)->toList();
  QStringList songs;
  for (const Value& entry : merged) songs << entry.toMap().get(u"songId"_s)->toString();
  EXPECT_TRUE(songs.contains(u"b"_s) && songs.contains(u"c"_s)) << songs.join(u',').toStdString();
  EXPECT_TRUE(SyncEngineTestAccess::sentWrites(engine(), u"l"_s).isEmpty());
}

TEST_F(SyncSetlistPushTest, AMergeThatCannotBeStoredIsRecordedAndHeld) {
  synced(u"l"_s, setlist(u"Gig"_s, {u"a"_s}));
  std::shared_ptr<bool> refuse;
  makeEngine(SyncedCollection::Setlists, {}, [&](std::unique_ptr<SyncRowStore> inner) {
    auto hooked = std::make_unique<HookedRows>(std::move(inner));
    // With this flag set the store refuses single writes, so the merged row cannot be saved after
    // the server has refused the push.
    refuse = hooked->refuseSingles;
    return hooked;
  });
  startAndSettle();
  remote->setEchoes(false);
  remote->writeAsAnotherDevice(kSyncedBand, u"l"_s, {{u"entries"_s, entries({u"a"_s, u"c"_s})}});
  *refuse = true;
  std::optional<SyncRow> row = rowOf(u"l"_s);
  row->fields.set(u"entries"_s, entries({u"a"_s, u"b"_s}));
  storeRow(u"l"_s, row->fields, row->base, true);
  const QString stuck =
      u"push of l found a newer server copy and could not merge it yet; row kept dirty for retry (issue #7101)"_s;
  waitFor([&] { return loggedCount(u"Sync error (band-synced): "_s + stuck) == 1; });
  settle();
  EXPECT_TRUE(SyncEngineTestAccess::failed(engine(), u"l"_s));
  EXPECT_TRUE(SyncEngineTestAccess::held(engine(), u"l"_s));
  // This is the refused write. The merge was not stored, so another try would start from the same
  // outdated base; the row is held instead.
  EXPECT_EQ(remote->calls(RemoteOperation::ConditionalPush), 1);
}

TEST_F(SyncSetlistPushTest, AConfirmedGroupTakesThePushedMapsAsBases) {
  realSweeps = false;
  QStringList ids;
  for (int i = 0; i < 4; ++i) {
    ids << u"l%1"_s.arg(i);
    synced(ids.last(), setlist(u"Gig"_s, {u"a"_s}));
  }
  makeEngine(SyncedCollection::Setlists);
  startAndSettle();
  remote->setEchoes(false);
  for (const QString& id : ids) {
    std::optional<SyncRow> row = rowOf(id);
    row->fields.set(u"name"_s, Value(u"Renamed"_s));
    storeRow(id, row->fields, row->base, true);
  }
  // The hold opens a gap between the batch write and its confirmation, in which l2 can be edited.
  remote->holdNext(RemoteOperation::GroupReadBack);
  SyncEngineTestAccess::push(engine(), ids);
  waitFor([&] { return remote->heldCalls() == 1; });
  // Edited between the push and its confirmation: stays pending.
  std::optional<SyncRow> edited = rowOf(u"l2"_s);
  edited->fields.set(u"name"_s, Value(u"Later"_s));
  storeRow(u"l2"_s, edited->fields, edited->base, true);
  remote->release();
  // The line counts the four rows that the server confirmed, including l2, which stays pending
  // because of its later edit.
  waitFor([&] { return loggedCount(u"push confirmed (band-synced/InMemoryRemoteStore): 4 row(s)"_s) == 1; });
  settle();
  for (const QString& id : {u"l0"_s, u"l1"_s, u"l3"_s}) {
    const std::optional<SyncRow> row = rowOf(id);
    EXPECT_FALSE(row->pendingSync) << id.toStdString();
    EXPECT_EQ(row->base->get(u"name"_s)->toString(), u"Renamed"_s);
  }
  const std::optional<SyncRow> later = rowOf(u"l2"_s);
  EXPECT_TRUE(later->pendingSync);
  // The base moves on to the pushed "Renamed" although the row already says "Later", so just the
  // newer change is left to push.
  EXPECT_EQ(later->base->get(u"name"_s)->toString(), u"Renamed"_s);
  EXPECT_EQ(later->fields.get(u"name"_s)->toString(), u"Later"_s);
}

TEST_F(SyncPushTest, ASongGroupIsConfirmedInOneBatchAndSkippedRowsAlone) {
  realSweeps = false;
  QStringList ids;
  for (int i = 0; i < 4; ++i) {
    ids << u"g%1"_s.arg(i);
    syncedSong(ids.last());
  }
  std::shared_ptr<QList<qsizetype>> batches;
  std::shared_ptr<std::function<void()>> beforeBatch;
  makeEngine(SyncedCollection::Songs, {}, [&](std::unique_ptr<SyncRowStore> inner) {
    auto hooked = std::make_unique<HookedRows>(std::move(inner));
    batches = hooked->batchSizes;
    beforeBatch = hooked->beforeBatch;
    return hooked;
  });
  startAndSettle();
  remote->setEchoes(false);
  for (const QString& id : ids) editTitle(id, u"Renamed"_s);
  // Batches written during start-up are dropped from the list, so it holds the confirmation alone.
  batches->clear();
  remote->holdNext(RemoteOperation::GroupReadBack);
  SyncEngineTestAccess::push(engine(), ids);
  waitFor([&] { return remote->heldCalls() == 1; });
  // g3 is purged before the re-read; g1 is edited while the batch is planned.
  exec(u"DELETE FROM songs WHERE id = 'g3'"_s, {}, {u"songs"_s});
  *beforeBatch = [this, once = std::make_shared<bool>(true)] {
    // The flag sits behind a shared pointer because a lambda that is not mutable cannot change its
    // own captures. The edit runs before the first batch write and not again.
    if (!std::exchange(*once, false)) return;
    exec(u"UPDATE songs SET artist = 'Edited' WHERE id = 'g1'"_s, {}, {u"songs"_s});
  };
  remote->release();
  waitFor([&] { return loggedCount(u"push confirmed (band-synced/InMemoryRemoteStore): 4 row(s)"_s) == 1; });
  settle();
  // g3 is gone when the rows are read again, so the batch has 3 rows and not 4. g1 is one of them
  // but changed after the plan, so it is skipped there and confirmed alone.
  EXPECT_EQ(*batches, QList<qsizetype>{3});
  EXPECT_FALSE(pending(u"g0"_s));
  EXPECT_TRUE(pending(u"g1"_s)) << "edited meanwhile, confirmed alone, still pending";
  EXPECT_EQ(rowOf(u"g1"_s)->base->get(u"title"_s)->toString(), u"Renamed"_s);
}

// A failing confirmation batch is logged once and every row is confirmed alone.
TEST_F(SyncPushTest, AFailingConfirmationBatchConfirmsEveryRowAlone) {
  realSweeps = false;
  const QStringList ids{u"c0"_s, u"c1"_s, u"c2"_s};
  for (const QString& id : ids) syncedSong(id);
  std::shared_ptr<int> failingBatches;
  makeEngine(SyncedCollection::Songs, {}, [&](std::unique_ptr<SyncRowStore> inner) {
    auto hooked = std::make_unique<HookedRows>(std::move(inner));
    failingBatches = hooked->failingBatches;
    return hooked;
  });
  startAndSettle();
  remote->setEchoes(false);
  for (const QString& id : ids) editTitle(id, u"Renamed"_s);
  *failingBatches = 1;
  // The failure is armed after start-up, so the confirmation of this group uses it up and not an
  // earlier batch. The counter at zero further down shows that it did.
  SyncEngineTestAccess::push(engine(), ids);
  waitClean(ids);
  EXPECT_EQ(loggedCount(u"Sync could not confirm a pushed group (band-synced): "_s), 1);
  for (const QString& id : ids)
    EXPECT_EQ(rowOf(id)->base->get(u"title"_s)->toString(), u"Renamed"_s) << id.toStdString();
  EXPECT_EQ(*failingBatches, 0);
}

// A sweep whose dirty-id read fails is logged at its edge, not lost, and
// the next request sweeps again.
TEST_F(SyncPushTest, AFailedSweepIsLoggedAndTheNextRequestSweepsAgain) {
  syncedSong(u"s"_s);
  std::shared_ptr<int> failingReads;
  makeEngine(SyncedCollection::Songs, {}, [&](std::unique_ptr<SyncRowStore> inner) {
    auto hooked = std::make_unique<HookedRows>(std::move(inner));
    failingReads = hooked->failingDirtyReads;
    return hooked;
  });
  startAndSettle();
  *failingReads = 1;
  editTitle(u"s"_s, u"Mine"_s);
  waitFor([&] { return loggedCount(u"Sync sweep failed (band-synced): "_s) == 1; });
  settle();
  // The failed read leaves the row's pending mark in place, so a later sweep can still find the
  // edit.
  EXPECT_TRUE(pending(u"s"_s));
  EXPECT_EQ(remote->calls(RemoteOperation::Push), 0);
  SyncEngineTestAccess::sweep(engine());
  waitClean({u"s"_s});
  EXPECT_EQ(serverFields(u"s"_s).get(u"title"_s)->toString(), u"Mine"_s);
  EXPECT_TRUE(logged().contains(u"database disk image is malformed"_s));
}

// A confirmed push makes its chart the parent of an edit made on top of it. The hash moves when
// the row's chart differs from the confirmed one and its parent is still the one that was pushed;
// otherwise the row comes back unchanged.
TEST(SyncConfirmedFieldsTest, TheParentHashMovesOnlyWhenTheChartMovedOnFromTheConfirmedOne) {
  const ValueMap record{{u"chordproBody"_s, Value(u"v1"_s)}};
  const ValueMap pushed{{u"chordproBody"_s, Value(u"v1"_s)}, {u"chartParentHash"_s, Value(u"p0"_s)}};
  struct Case {
    const char* what;
    ValueMap row;
    bool moves;
  };
  const std::vector<Case> cases{
      {"edited after the push", {{u"chordproBody"_s, Value(u"v2"_s)}, {u"chartParentHash"_s, Value(u"p0"_s)}}, true},
      {"unchanged since the push", pushed, false},
      {"another parent", {{u"chordproBody"_s, Value(u"v2"_s)}, {u"chartParentHash"_s, Value(u"px"_s)}}, false},
      {"no parent", {{u"chordproBody"_s, Value(u"v2"_s)}}, false},
  };
  for (const Case& c : cases) {
    const ValueMap result = SyncEngineTestAccess::confirmedFields(c.row, pushed, record);
    const bool moved = result != c.row;
    EXPECT_EQ(moved, c.moves) << c.what;
    if (moved) {
      // The row went from v1 to v2 while v1 was being pushed, so its parent changes from p0 to the
      // hash of v1.
      EXPECT_EQ(result.get(u"chartParentHash"_s)->toString(), chartBodyHash(u"v1"_s));
    }
  }
  // This push carried v0 while the server record holds v1, so the record does not confirm it. The
  // row that moved in the first case therefore stays as it is.
  const ValueMap otherPush{{u"chordproBody"_s, Value(u"v0"_s)}, {u"chartParentHash"_s, Value(u"p0"_s)}};
  EXPECT_EQ(SyncEngineTestAccess::confirmedFields(cases[0].row, otherPush, record), cases[0].row);
}

}  // namespace
