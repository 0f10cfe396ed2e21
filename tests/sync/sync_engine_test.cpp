// The engine's lifecycle, its binding to sign-in, listen errors and
// recovery, connectivity and the pull gate.

#include "auth/auth_service.h"
#include "core/exit_flag.h"
#include "fakes/fake_auth_service.h"
#include "records/song.h"
#include "support/run_task.h"
#include "sync/sync_engine_fixture.h"
#include "sync/sync_errors.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Tests look for this text inside longer log lines, so it has to match the engine's wording
// character for character. Its opening words are shared with the shorter offline line, which lets
// one prefix count both.
const QString kGraceLine =
    u"OFFLINE - serving cache for the whole grace window with our own write still unacknowledged (issue #895)"_s;

const AuthUser kMe{u"me"_s, false};

// Each test builds the engine itself with makeEngine, after it has filled the remote or changed
// its reachability. SetUp therefore creates just the remote, and a test that needs a fresh history
// may replace it before makeEngine.
class SyncEngineTest : public SyncEngineFixture {
 protected:
  void SetUp() override {
    SyncEngineFixture::SetUp();
    remote = std::make_shared<InMemoryRemoteStore>(u"songs"_s);
  }
  // The exit flag outlives a single test. If it stayed set, the next test's engine would abandon
  // its start, as StartAfterExitBeganIsAbandoned shows.
  void TearDown() override {
    resetExitInFlightForTesting();
    SyncEngineFixture::TearDown();
  }
  // Puts the engine past its first batch and first online report.
  void startOnline() {
    startAndSettle();
    drainEvents();
  }
  // One statement, so that the engine sees no count in between.
  void setDirty(int count) {
    // Marks the first `count` rows by id as pending and clears the rest, so the total is exact
    // only when the table holds at least that many rows: seed first. With 0 every row is cleared.
    // The table name passed last tells the watchers of songs about the change.
    exec(u"UPDATE songs SET pending_sync = (id IN (SELECT id FROM songs ORDER BY id LIMIT ?))"_s, {SqlValue(count)},
         {u"songs"_s});
    settle();
  }
};

TEST_F(SyncEngineTest, StartTwiceStartsOnce) {
  remote->writeAsAnotherDevice(kSyncedBand, u"a"_s, songDoc(u"a"_s, u"A"_s));
  makeEngine();
  startTrace();
  engine().start();
  engine().start();
  startAndSettle();
  EXPECT_EQ(remote->watchesOpened(kSyncedBand), 1);
  // Counts the bound text arguments that carry the ledger's key prefix, across all traced
  // statements. A second start that ran its setup again would raise the count to 2.
  qsizetype ledgerReads = 0;
  for (const SqlArgs& args : tracedArgs) {
    for (const SqlValue& arg : args) {
      if (arg.type() == SqlValue::Type::Text && arg.toText().startsWith(u"sync.sent_writes/"_s)) ++ledgerReads;
    }
  }
  EXPECT_EQ(ledgerReads, 1);
  EXPECT_TRUE(rowOf(u"a"_s).has_value());
  // One dirty-count subscription: a change of the table asks for one sweep.
  setDirty(0);
  // The baseline is taken after the row is clean and settled. The wait ends at the first sweep,
  // and the settle after it gives a second subscription time to ask too, which would make the
  // count before + 2.
  const int before = sweepsAsked;
  exec(u"UPDATE songs SET pending_sync = 1"_s, {}, {u"songs"_s});
  waitFor([&] { return sweepsAsked > before; });
  settle();
  EXPECT_EQ(sweepsAsked, before + 1);
}

TEST_F(SyncEngineTest, StartAfterExitBeganIsAbandoned) {
  makeEngine();
  setExitInFlight();
  engine().start();
  settle();
  EXPECT_FALSE(engine().isStarted());
  EXPECT_EQ(remote->watchesOpened(kSyncedBand), 0);
  EXPECT_EQ(loggedCount(u"exit: sync start abandoned"_s), 1);
}

TEST_F(SyncEngineTest, StopDuringABatchWritesAndReportsNothingMore) {
  makeEngine();
  startOnline();
  // The row must exist locally beforehand, since its survival is what proves that the removal was
  // dropped.
  storeRow(u"gone"_s, songDoc(u"gone"_s, u"Gone"_s), songDoc(u"gone"_s, u"Gone"_s), false);
  auto fate = std::make_shared<QPromise<bool>>();
  fate->start();
  int asked = 0;
  // Parks the batch halfway: the coroutine counts the question, then waits on a promise that the
  // test controls. Once `asked` is 1 the engine is known to be inside the batch, so the stop lands
  // in the middle of it.
  bandFate = [fate, &asked]() -> QCoro::Task<bool> {
    ++asked;
    co_return co_await fate->future();
  };
  remote->deliverBatch(kSyncedBand, {removalRecord(u"gone"_s), songDoc(u"gone"_s, u"x"_s)});
  waitFor([&] { return asked == 1; });
  QSignalSpy changes(status.get(), &SyncStatusController::changed);
  engine().stop();
  EXPECT_TRUE(engine().cancelsDone().isFinished());
  EXPECT_EQ(remote->openWatches(kSyncedBand), 0);
  const int reportsAtStop = changes.count();
  // The answer arrives after the stop, so the parked batch wakes up in a stopped engine. The
  // settle gives it time to write or report, which the checks below would catch.
  fate->addResult(false);
  fate->finish();
  settle();
  EXPECT_TRUE(rowOf(u"gone"_s).has_value()) << "the removal was not applied after the stop";
  EXPECT_EQ(changes.count(), reportsAtStop);
  EXPECT_FALSE(status->hasReported(&engine()));
}

TEST_F(SyncEngineTest, DisposeEndsTheAuthBinding) {
  makeEngine();
  auto auth = std::make_shared<ScriptedAuthStates>();
  engine().bindAuth(auth, [] { return false; });
  auth->send(kMe);
  EXPECT_TRUE(engine().isStarted());
  engine().dispose();
  EXPECT_FALSE(engine().isStarted());
  EXPECT_FALSE(auth->hasListener());
  // A sign-in that started the engine before must now have no effect, because dispose removed the
  // listener as well as stopping the engine.
  auth->send(kMe);
  settle();
  EXPECT_FALSE(engine().isStarted());
}

TEST_F(SyncEngineTest, BindAuthFollowsSignInUnlessHeld) {
  remote->writeAsAnotherDevice(kSyncedBand, u"a"_s, songDoc(u"a"_s, u"A"_s));
  makeEngine();
  auto auth = std::make_shared<ScriptedAuthStates>();
  bool hold = true;
  // The guard reads `hold` by reference, so the test can lift it between two sign-in events
  // without binding again.
  engine().bindAuth(auth, [&] { return hold; });
  auth->send(kMe);
  EXPECT_FALSE(engine().isStarted()) << "held by the launch guard";
  hold = false;
  auth->send(kMe);
  EXPECT_TRUE(engine().isStarted());
  // The first batch applied: a failure must not race its answer.
  waitFor([&] { return status->hasReported(&engine()) && status->phase() == SyncPhase::idle; });
  // Healthy: another sign-in event changes nothing.
  auth->send(kMe);
  EXPECT_EQ(remote->watchesOpened(kSyncedBand), 1);
  // A recorded listen error: the next sign-in syncs now with a fresh listen,
  // whose first batch is the whole collection.
  remote->failWatches(kSyncedBand, kGrpcUnavailable, u"down"_s);
  waitFor([&] { return status->phase() == SyncPhase::error; });
  // Written while the failed listen is closed, so this row can reach the engine only through the
  // first batch of a new listen.
  remote->writeAsAnotherDevice(kSyncedBand, u"b"_s, songDoc(u"b"_s, u"B"_s));
  auth->send(kMe);
  // Checked right after the event with no time advanced, which tells this listen apart from the
  // one that the 30 second retry would open.
  EXPECT_EQ(remote->watchesOpened(kSyncedBand), 2);
  waitFor([&] { return rowOf(u"b"_s).has_value(); });
  waitFor([&] { return status->phase() == SyncPhase::idle; });
  auth->send(std::nullopt);
  EXPECT_FALSE(engine().isStarted());
}

TEST_F(SyncEngineTest, OnlyPendingRowsAskForASweep) {
  // setDirty can only mark rows that exist, so without these three the later setDirty(2) would
  // leave nothing pending.
  seedSongs(kSyncedBand, 3);
  makeEngine();
  startOnline();
  const int before = sweepsAsked;
  setDirty(0);
  EXPECT_EQ(sweepsAsked, before) << "nothing pending, no push failure";
  setDirty(2);
  EXPECT_GT(sweepsAsked, before);
}

TEST_F(SyncEngineTest, ListenErrorsAreReportedAndResubscribed) {
  const struct {
    int code;
    QString message;
    QString shown;
    int denials;
  } cases[] = {
      {kGrpcPermissionDenied, u"Missing or insufficient permissions."_s, kRejectedSyncMessage, 1},
      {kGrpcUnavailable, u"Network unreachable"_s, kUnfinishedSyncMessage, 0},
      {4, u"Deadline exceeded"_s, kUnfinishedSyncMessage, 0},
  };
  // A new remote and engine per case restart the watch counts at zero, while `denials` belongs to
  // the fixture and is reset by hand. The messages differ from case to case, so each log line is
  // still expected exactly once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    denials = 0;
    remote = std::make_shared<InMemoryRemoteStore>(u"songs"_s);
    makeEngine();
    startOnline();
    remote->failWatches(kSyncedBand, c.code, c.message);
    waitFor([&] { return status->phase() == SyncPhase::error; });
    settle();
    EXPECT_EQ(status->lastError(), c.shown);
    EXPECT_EQ(denials, c.denials);
    const QString text = RemoteCallError(c.code, c.message).message();
    EXPECT_EQ(loggedCount(u"Sync error (%1): %2"_s.arg(kSyncedBand, text)), 1);
    EXPECT_EQ(remote->openWatches(kSyncedBand), 0);
    // The retry comes 30 seconds after the error: at 29 there is still just the original watch,
    // and one second later the second one is open.
    advance(seconds(29));
    EXPECT_EQ(remote->watchesOpened(kSyncedBand), 1);
    advance(seconds(1));
    EXPECT_EQ(remote->watchesOpened(kSyncedBand), 2);
    waitFor([&] { return status->phase() == SyncPhase::idle; });
    engine().stop();
  }
}

TEST_F(SyncEngineTest, FiveFailedBatchesInARowEndTheRecovery) {
  ValueMap bad = songDoc(u"bad"_s, u"Bad"_s);
  // A list where the chart text belongs makes the record impossible to apply. It stays in the
  // remote, so the first batch of every new listen brings it back and fails again.
  bad.set(u"chordproBody"_s, Value(ValueList{Value(u"not a chart"_s)}));
  remote->writeAsAnotherDevice(kSyncedBand, u"bad"_s, bad);
  makeEngine();
  engine().start();
  waitFor([&] { return status->phase() == SyncPhase::error; });
  // Each pass waits for the retry timer, lets its 30 seconds run out and expects one more watch.
  // The original listen plus five retries makes 6.
  for (int resubscribe = 1; resubscribe <= 5; ++resubscribe) {
    // The failed batch is applied on the database worker: its resubscribe
    // is scheduled only once that answer is back.
    waitFor([&] { return timers.pending() > 0; });
    advance(seconds(30));
    waitFor([&] { return remote->watchesOpened(kSyncedBand) == resubscribe + 1; });
    settle();
  }
  EXPECT_EQ(remote->watchesOpened(kSyncedBand), 6);
  EXPECT_EQ(timers.pending(), 0) << "no resubscribe pending after five in a row";
  // Ten times the retry delay, so a retry that was scheduled late would show up as a seventh
  // watch.
  advance(seconds(300));
  EXPECT_EQ(remote->watchesOpened(kSyncedBand), 6);
  EXPECT_EQ(status->lastError(), kUnfinishedSyncMessage);
  // Giving up ends the automatic retries alone: a manual sync still opens a listen at once,
  // without a timer.
  engine().syncNow();
  EXPECT_EQ(remote->watchesOpened(kSyncedBand), 7);
}

TEST_F(SyncEngineTest, CachedSnapshotsWithOwnWritesGetAGraceWindow) {
  makeEngine();
  startOnline();
  // Online again within the grace: no grace line, still online.
  remote->deliverConnectivity(kSyncedBand, {.isFromCache = true, .hasPendingWrites = true});
  drainEvents();
  // The online report comes at 20 seconds and the clock then runs to 50, well past the 30 second
  // grace. The grace line would be logged here if that report had not cancelled the window.
  advance(seconds(20));
  remote->deliverConnectivity(kSyncedBand, {.isFromCache = false, .hasPendingWrites = false});
  drainEvents();
  advance(seconds(30));
  EXPECT_EQ(loggedCount(kGraceLine), 0);
  EXPECT_FALSE(status->offline());
  // No online event for the whole grace: offline once, with the grace text.
  QSignalSpy offline(status.get(), &SyncStatusController::offlineChanged);
  remote->deliverConnectivity(kSyncedBand, {.isFromCache = true, .hasPendingWrites = true});
  drainEvents();
  advance(seconds(30));
  EXPECT_TRUE(status->offline());
  EXPECT_EQ(loggedCount(u"Sync connectivity (%1/InMemoryRemoteStore): %2"_s.arg(kSyncedBand, kGraceLine)), 1);
  // The same verdict again logs and reports nothing more.
  remote->deliverConnectivity(kSyncedBand, {.isFromCache = true, .hasPendingWrites = false});
  drainEvents();
  EXPECT_EQ(loggedCount(u"OFFLINE - serving cache"_s), 1);
  EXPECT_EQ(offline.count(), 1);
  remote->deliverConnectivity(kSyncedBand, {.isFromCache = false, .hasPendingWrites = false});
  drainEvents();
  EXPECT_FALSE(status->offline());
  EXPECT_EQ(sweepsAsked, 0) << "nothing was held, so nothing is released";
}

TEST_F(SyncEngineTest, ManyPendingRowsPauseThePullUntilTheyDrain) {
  // More rows than the largest count used below, so that setDirty(65) marks exactly 65.
  seedSongs(kSyncedBand, 70);
  remote->setReachable(false);  // the test sends the first batch and the first online report
  makeEngine();
  engine().start();
  setDirty(64);
  EXPECT_FALSE(engine().isPullPaused()) << "before the first batch";
  remote->deliverBatch(kSyncedBand, {});
  settle();
  // Moving from 64 to 65 gives the gate a new count to weigh now that the batch is in. Going back
  // to 64 before the online report makes the log line name 64.
  setDirty(65);
  EXPECT_FALSE(engine().isPullPaused()) << "before the first online report";
  setDirty(64);
  remote->deliverConnectivity(kSyncedBand, {.isFromCache = false, .hasPendingWrites = false});
  drainEvents();
  EXPECT_TRUE(engine().isPullPaused());
  EXPECT_EQ(loggedCount(u"sync: bulk drain, pull paused at 64 pending"_s), 1);
  EXPECT_EQ(loggedCount(u"bulk drain"_s), 1);
  EXPECT_EQ(remote->openWatches(kSyncedBand), 0) << "both listens closed";
  EXPECT_EQ(status->phase(), SyncPhase::syncing);
  // These 12 seconds are what the resume line reports as the length of the pause.
  advance(seconds(12));
  // The pull stops at 64 but resumes only at 8, and 9 is still too many. The wide gap keeps a
  // count that hovers around one limit from closing and opening the listens over and over.
  setDirty(9);
  EXPECT_TRUE(engine().isPullPaused());
  setDirty(8);
  EXPECT_FALSE(engine().isPullPaused());
  EXPECT_EQ(loggedCount(u"sync: pull resumed, 8 pending, paused 12 s"_s), 1);
  EXPECT_EQ(remote->watchesOpened(kSyncedBand), 2);
  // A new listen arms the gate again only after its first batch and online report.
  setDirty(64);
  EXPECT_FALSE(engine().isPullPaused());
}

// Echoes of our own writes: counted by the gate, never applied.
QList<ValueMap> echoBatch(int count) {
  QList<ValueMap> batch;
  for (int i = 0; i < count; ++i) {
    batch.push_back(ValueMap{{u"id"_s, Value(u"k%1"_s.arg(i))}, {u"__pendingWrite"_s, Value(true)}});
  }
  return batch;
}

class InboundGateTest : public SyncEngineTest {
 protected:
  // A listen whose first batch names `known` documents, before its first
  // online report when `online` is false.
  void listenKnowing(int known, bool online = true) {
    remote = std::make_shared<InMemoryRemoteStore>(u"songs"_s);
    remote->setReachable(false);  // no batch of its own: the test sends them
    makeEngine();
    engine().start();
    drainEvents();
    remote->deliverBatch(kSyncedBand, echoBatch(known));
    drainEvents();
    if (online) goOnline();
  }
  void goOnline() {
    remote->deliverConnectivity(kSyncedBand, {.isFromCache = false, .hasPendingWrites = false});
    drainEvents();
  }
  void changes(int n) {
    remote->deliverBatch(kSyncedBand, echoBatch(n));
    drainEvents();
  }
};

// The threshold of remote changes that pauses the pull, by the number of
// documents the listen knows.
TEST_F(InboundGateTest, ThresholdScalesWithTheCollection) {
  // The thresholds fit 50000 divided by the known documents, rounded down and kept between 8 and
  // 200. So 300 gives 166 and 1000 gives 50, while 100 would give 500 and is capped at 200, and
  // 9000 would give 5 and is raised to 8. The rows at the cap are the sliding ones.
  const struct {
    int known;
    int threshold;
    bool sliding;
  } cases[] = {{100, 200, true},  {250, 200, true}, {300, 166, false},
               {1000, 50, false}, {6250, 8, false}, {9000, 8, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.known);
    listenKnowing(c.known);
    changes(c.threshold - 1);
    EXPECT_FALSE(engine().isPullPaused());
    // Longer than the sliding window. With 100 known, the 199 earlier changes have expired and one
    // more does not pause; another 199 then make 200. With 300 known, the 165 still count and one
    // more reaches 166.
    advance(seconds(61));
    changes(1);
    EXPECT_EQ(engine().isPullPaused(), !c.sliding) << "changes expire only from a sliding window";
    if (c.sliding) {
      changes(c.threshold - 1);
      EXPECT_TRUE(engine().isPullPaused());
    }
    engine().stop();
  }
}

TEST_F(InboundGateTest, AnInboundPauseEndsOnlyByTimeOrSyncNow) {
  seedSongs(kSyncedBand, 3);
  listenKnowing(1000);
  // With 1000 known documents, 50 changes are exactly the threshold. No time has passed since the
  // first of them, hence "in 0 s" in the log.
  changes(50);
  ASSERT_TRUE(engine().isPullPaused());
  EXPECT_EQ(loggedCount(u"sync: bulk drain, pull paused, 50 remote changes in 0 s"_s), 1);
  setDirty(0);
  EXPECT_TRUE(engine().isPullPaused()) << "a low dirty count does not end an inbound pause";
  // An inbound pause lasts 60 seconds: still closed at 59, open again one second later.
  advance(seconds(59));
  EXPECT_TRUE(engine().isPullPaused());
  advance(seconds(1));
  EXPECT_FALSE(engine().isPullPaused());
  EXPECT_EQ(loggedCount(u"sync: pull resumed, 0 pending, paused 60 s"_s), 1);

  listenKnowing(1000);
  changes(50);
  ASSERT_TRUE(engine().isPullPaused());
  // Taken during the pause, so the one extra watch can only come from syncNow, which does not wait
  // for the 60 seconds.
  const int opened = remote->watchesOpened(kSyncedBand);
  engine().syncNow();
  EXPECT_FALSE(engine().isPullPaused());
  EXPECT_EQ(remote->watchesOpened(kSyncedBand), opened + 1);
}

TEST_F(InboundGateTest, ChangesBeforeTheFirstOnlineReportPauseWhenItArrives) {
  listenKnowing(1000, false);
  advance(seconds(3));
  // Together these pass the threshold of 50, but the gate is not armed yet. They are remembered
  // rather than dropped, so the online report alone triggers the pause.
  changes(30);
  changes(30);
  EXPECT_FALSE(engine().isPullPaused()) << "the gate waits for the first online report";
  advance(seconds(4));
  goOnline();
  EXPECT_TRUE(engine().isPullPaused());
  // The span runs from the changes at 3 seconds to the online report at 7, not from the start of
  // the listen, so it reads 4 s.
  EXPECT_EQ(loggedCount(u"sync: bulk drain, pull paused, 60 remote changes in 4 s"_s), 1);
}

}  // namespace
