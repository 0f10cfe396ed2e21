// One band's three engines over the real sync stores of a library and the
// in-memory cloud side: sign-in and account switches, the exit flag, the
// member stamp and its spacing, the failed-bands marks and the conflict
// hook of the songs engine.

#include "sync/band_engines/band_engines.h"
#include "auth/auth_service.h"
#include "band/band_id_sets.h"
#include "band/own_role_mirror.h"
#include "core/background_task.h"
#include "core/exit_flag.h"
#include "core/last_writes.h"
#include "fakes/fake_auth_service.h"
#include "fakes/fake_timers.h"
#include "fakes/in_memory_remote_stores.h"
#include "fakes/library_fixture.h"
#include "records/local_identity.h"
#include "records/song.h"
#include "records/song_fields.h"
#include "repositories/drift_repositories.h"
#include "repositories/membership_repository.h"
#include "repositories/song_sync_store.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "sync/band_engines/band_collections.h"
#include "sync/song_conflict_copy.h"
#include "sync/sync_engine.h"
#include "sync/sync_engine_fixture.h"
#include "sync/sync_status_controller.h"

#include <gtest/gtest.h>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// An in-memory collection that writes each watch it opens to a shared log.
class LoggedRemote final : public RemoteEntityStore {
 public:
  // The three wrappers that build() makes share one log, so it holds the order of watches across
  // collections, which the separate counters of the inner stores could not show.
  LoggedRemote(std::shared_ptr<InMemoryRemoteStore> inner, QString name, std::shared_ptr<QStringList> log)
      : inner_(std::move(inner)), name_(std::move(name)), log_(std::move(log)) {}
  QString storeName() const override { return inner_->storeName(); }
  Stream<QList<ValueMap>> watchAll(QString bandId) override {
    *log_ << name_ + u": watch"_s;
    return inner_->watchAll(bandId);
  }
  Stream<SnapshotConnectivity> watchConnectivity(QString bandId) override { return inner_->watchConnectivity(bandId); }
  QCoro::Task<> pushFields(QString bandId, QString docId, RemoteFieldMap fields) override {
    return inner_->pushFields(bandId, docId, fields);
  }
  QCoro::Task<> pushFieldsBatch(QString bandId, OrderedMap<QString, RemoteFieldMap> docs) override {
    return inner_->pushFieldsBatch(bandId, docs);
  }
  QCoro::Task<std::optional<ValueMap>> confirmWrite(QString bandId, QString docId, RemoteFieldTest accepts) override {
    return inner_->confirmWrite(bandId, docId, accepts);
  }
  QCoro::Task<OrderedMap<QString, ValueMap>> confirmWrites(QString bandId, QStringList docIds,
                                                           QString writeId) override {
    return inner_->confirmWrites(bandId, docIds, writeId);
  }
  ServerDocReader* asServerDocReader() override { return inner_.get(); }

 private:
  std::shared_ptr<InMemoryRemoteStore> inner_;
  QString name_;
  std::shared_ptr<QStringList> log_;
};

const AuthUser kA{u"a"_s, false};
const AuthUser kB{u"b"_s, false};

// Fixture around one set of engines. A test calls build(), then bind(), then signIn(): engines()
// dereferences what build() made, and the engines start once an account arrives. The engines hold
// plain pointers to the repositories, the fake timers and this fixture, which is why the order of
// teardown matters.
class BandEnginesTest : public LibraryFixture {
 protected:
  // The base comes first because the repositories are built over its db(). The band "earlier" is
  // marked failed under account a from the start, so tests can see whether a sign-in clears it. In
  // the cloud roster a is leader and b contributor.
  void SetUp() override {
    LibraryFixture::SetUp();
    LocalIdentity::resetForTesting();
    LocalIdentity::instance().setUid(u"a"_s);
    repos_ = std::make_unique<DriftRepositories>(db());
    status = std::make_shared<SyncStatusController>();
    failed = std::make_shared<SyncFailedBandsController>(repos_->settings(), BandIdSet{u"earlier"_s}, u"a"_s);
    members->addMember(kSyncedBand, u"a"_s, {{u"role"_s, Value(u"leader"_s)}});
    members->addMember(kSyncedBand, u"b"_s, {{u"role"_s, Value(u"contributor"_s)}});
    log_ = std::make_unique<CapturedStderr>();
  }
  void TearDown() override {
    // Some tests leave a call to the songs store on hold; letting go comes before the waits below.
    songs->release();
    // A ledger save outlives its engine and writes through the
    // repositories' settings, so it must end before they go.
    QList<QFuture<void>> saves;
    if (engines_) {
      for (const BandCollection c : {BandCollection::songs, BandCollection::setlists, BandCollection::notes}) {
        // The futures are collected while the engines exist, since afterwards nothing can be asked
        // for them. With no engines the list stays empty and the wait below ends at once.
        saves << engines_->engine(c).lastLedgerSave();
      }
    }
    engines_.reset();
    pumpUntil([&] { return std::all_of(saves.begin(), saves.end(), [](const auto& f) { return f.isFinished(); }); });
    drainEvents();
    log_.reset();
    // The exit flag is process-wide, so a test that set it would otherwise keep the engines of
    // later tests from starting.
    resetExitInFlightForTesting();
    repos_.reset();
    LibraryFixture::TearDown();
  }

  BandEngines& build() {
    // `settings` is read here once, so a replacement must be set before build(). The monotonic
    // clock is a callback instead and is asked anew, so advance() works on engines already built.
    BandSyncEngineInputs inputs{
        .bandId = kSyncedBand,
        .memberStore = members,
        .memberships = &repos_->memberships(),
        .noteStore = std::make_shared<LoggedRemote>(notes, u"notes"_s, watchLog),
        .noteSync = &repos_->noteSync(),
        .reconcileErasureAfterDenial =
            [this] {
              ++denials;
              return completedTask();
            },
        .reconcileBandFateBeforeRemovals = []() -> QCoro::Task<bool> { co_return false; },
        .setlistStore = std::make_shared<LoggedRemote>(setlists, u"setlists"_s, watchLog),
        .setlistSync = &repos_->setlistSync(),
        .settings = settings ? settings : &repos_->settings(),
        .songStore = std::make_shared<LoggedRemote>(songs, u"songs"_s, watchLog),
        .songs = &repos_->songs(),
        .songSync = &repos_->songSync(),
        .syncStatus = status,
        .syncFailedBands = failed,
        .timers = &timers,
        .monotonic = [this] { return monotonic; },
    };
    engines_ = std::make_unique<BandEngines>(std::move(inputs));
    return *engines_;
  }
  BandEngines& engines() { return *engines_; }
  // Disposes of the engines and frees them, as the running program does.
  void dropEngines() { engines_.reset(); }
  const DriftRepositories& repos() const { return *repos_; }
  void bind(bool held = false) {
    // `held` is copied at binding, while holdNow is looked up at each call, so a test can put a
    // hold on later sign-ins without binding again.
    engines().bindAuth(auth, [this, held] { return held || holdNow; });
  }
  void signIn(const std::optional<AuthUser>& user) {
    auth->send(user);
    settle();
  }
  // Turns the loop until the three engines have reported and none syncs.
  void settle() {
    // The count is fixed and no engine state is checked. Several rounds are needed because work
    // passes between the event loop, the thread pool and the database, and each may queue more for
    // another; tests that need a certain state add pumpUntil.
    for (int round = 0; round < 8; ++round) {
      drainEvents();
      // The stores map rows on the thread pool.
      QThreadPool::globalInstance()->waitForDone();
      query(u"SELECT 1"_s);
    }
    drainEvents();
  }
  bool started(BandCollection collection) { return engines().engine(collection).isStarted(); }
  bool allStarted() {
    return started(BandCollection::songs) && started(BandCollection::setlists) && started(BandCollection::notes);
  }
  bool noneStarted() {
    return !started(BandCollection::songs) && !started(BandCollection::setlists) && !started(BandCollection::notes);
  }
  // Counts watches ever opened, not those still open: 3 after the first start, still 3 once
  // stopped, 6 after a restart.
  int watches() {
    return songs->watchesOpened(kSyncedBand) + setlists->watchesOpened(kSyncedBand) + notes->watchesOpened(kSyncedBand);
  }
  // Moves both clocks and the timers on; the wall clock `skew` further.
  void advance(std::chrono::milliseconds by, std::chrono::milliseconds skew = 0ms) {
    // The clocks move before the timers fire, so a callback reads the new time. With `by` 100 s
    // and `skew` -3,600,000 ms, the monotonic clock gains 100 s while the wall clock falls back
    // 3,500 s.
    monotonic += by;
    clock.advanceMs((by + skew).count());
    timers.advance(by);
    settle();
  }
  // A completed sync of another source of the shared status: a new sync time.
  void completeElsewhere() { status->reportSynced(&otherSource); }
  int stampsOfA() const { return members->stampsOf(kSyncedBand, u"a"_s); }
  QString logged() { return log_->text(); }
  // Engines over settings whose writes wait for `gate`, with the push of a
  // new pending song held: its ledger save is the one that waits.
  void givenAWaitingLedgerSave(HookedSettings& slow, QPromise<void>& gate) {
    settings = &slow;
    build();
    bind();
    signIn(kA);
    // The gate goes in once the sign-in has settled, so settings writes made until then pass
    // freely.
    gate.start();
    *slow.writeGate = gate.future();
    // Armed before the insert, or the push could slip through. The wait below ends with the push
    // held in the store, a point at which the engine has a ledger save outstanding.
    songs->holdNext(RemoteOperation::Push);
    exec(
        u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, pending_sync) "
        u"VALUES ('mine', ?, 'Mine', '', 0, 'a', 1)"_s,
        {SqlValue(kSyncedBand)}, {u"songs"_s});
    pumpUntil([&] { return songs->heldCalls() == 1; });
  }
  // Writes the device's own memberships row; the cloud roster in `members` is separate, so a test
  // can let the two disagree.
  void addMembership(const QString& uid, MembershipRole role) {
    runTask(repos_->memberships().create(
        NewMembership{.bandId = kSyncedBand, .userId = uid, .displayName = uid, .role = role, .updatedBy = uid}));
  }

  std::shared_ptr<ScriptedAuthStates> auth = std::make_shared<ScriptedAuthStates>();
  std::shared_ptr<InMemoryRemoteStore> songs = std::make_shared<InMemoryRemoteStore>(u"songs"_s);
  std::shared_ptr<InMemoryRemoteStore> setlists = std::make_shared<InMemoryRemoteStore>(u"setlists"_s);
  std::shared_ptr<InMemoryRemoteStore> notes = std::make_shared<InMemoryRemoteStore>(u"notes"_s);
  std::shared_ptr<InMemoryMemberStore> members = std::make_shared<InMemoryMemberStore>();
  std::shared_ptr<QStringList> watchLog = std::make_shared<QStringList>();
  std::shared_ptr<SyncStatusController> status;
  std::shared_ptr<SyncFailedBandsController> failed;
  FakeTimers timers;
  std::chrono::milliseconds monotonic{0};
  bool holdNow = false;
  // Only its address counts: it stands for a source of the shared status that is none of the three
  // engines.
  int otherSource = 0;
  int denials = 0;
  // The engines' settings instead of the library's when set.
  const SettingsRepository* settings = nullptr;

 private:
  std::unique_ptr<DriftRepositories> repos_;
  std::unique_ptr<BandEngines> engines_;
  std::unique_ptr<CapturedStderr> log_;
};

TEST_F(BandEnginesTest, TheFirstSignInStartsTheThreeInOrderAndClearsNothing) {
  build();
  bind();
  EXPECT_TRUE(noneStarted()) << "built stopped";
  signIn(kA);
  EXPECT_EQ(*watchLog, (QStringList{u"songs: watch"_s, u"setlists: watch"_s, u"notes: watch"_s}));
  EXPECT_TRUE(allStarted());
  EXPECT_EQ(failed->value(), BandIdSet{u"earlier"_s}) << "no account was signed in before";
  EXPECT_EQ(watches(), 3) << "each engine started itself, once";
  EXPECT_EQ(members->openWatches(kSyncedBand), 1) << "the role mirror follows the signed-in member";
  // The later ledger tests spell out this key for songs, so its form is pinned here: prefix, band
  // id, collection.
  EXPECT_EQ(sentWritesSettingsKey(kSyncedBand, u"notes"_s), u"sync.sent_writes/band-synced/notes"_s);
}

class BandEnginesSwitchTest : public BandEnginesTest, public testing::WithParamInterface<bool> {};

TEST_P(BandEnginesSwitchTest, AnotherAccountStopsClearsRebindsAndRestartsUnlessHeld) {
  const bool held = GetParam();
  // The local row says Member while the roster says contributor, so the change seen at the end
  // shows the role mirror at work.
  addMembership(u"b"_s, MembershipRole::Member);
  build();
  bind();
  signIn(kA);
  ASSERT_EQ(stampsOfA(), 1) << "the first completion stamped";
  // The first stamp is then 100 s old, inside its 300 s spacing, so the next completion arms a
  // timer instead of stamping, and the switch has something to cancel.
  advance(100s);
  completeElsewhere();
  ASSERT_EQ(timers.pending(), 1) << "a deferred stamp is armed";
  const quint64 generation = engines().roleMirror().bindGeneration();
  holdNow = held;

  signIn(kB);
  EXPECT_TRUE(failed->value().isEmpty());
  EXPECT_GT(engines().roleMirror().bindGeneration(), generation);
  EXPECT_EQ(timers.pending(), 0) << "the stamp of account a is cancelled";
  if (held) {
    EXPECT_TRUE(noneStarted());
    EXPECT_EQ(watches(), 3);
  } else {
    EXPECT_TRUE(allStarted());
    EXPECT_EQ(watches(), 6) << "all three listen again under account b";
  }
  // The roster gives b the contributor role: the mirror bound to b copies it.
  pumpUntil([&] {
    // Expected with and without the hold: a hold keeps the engines stopped, yet the mirror is
    // still bound to the new account.
    const QList<Membership> rows = runTask(repos().memberships().getAll(kSyncedBand));
    return !rows.isEmpty() && rows.front().role == MembershipRole::Contributor;
  });
  EXPECT_TRUE(logged().contains(u"Own role in band-synced is now contributor"_s));
}

INSTANTIATE_TEST_SUITE_P(Hold, BandEnginesSwitchTest, testing::Bool());

TEST_F(BandEnginesTest, EachCollectionReachesItsTable) {
  build();
  bind();
  signIn(kA);
  ValueMap setlist{{u"name"_s, Value(u"Friday"_s)},
                   {u"entries"_s, Value(ValueList{})},
                   {u"updatedAt"_s, Value(now().toMSecsSinceEpoch())},
                   {u"updatedBy"_s, Value(u"b"_s)},
                   {u"deleted"_s, Value(false)}};
  // build() pairs each remote store with its local counterpart by hand; a mix-up could leave these
  // tables empty. Songs take the same path in the conflict tests below.
  setlists->writeAsAnotherDevice(kSyncedBand, u"l1"_s, setlist);
  ValueMap note{{u"songId"_s, Value(u"s"_s)},
                {u"ownerUid"_s, Value(u"b"_s)},
                {u"visibility"_s, Value(u"band"_s)},
                {u"body"_s, Value(u"Capo 2"_s)},
                {u"updatedAt"_s, Value(now().toMSecsSinceEpoch())},
                {u"updatedBy"_s, Value(u"b"_s)},
                {u"deleted"_s, Value(false)}};
  notes->writeAsAnotherDevice(kSyncedBand, u"n1"_s, note);
  pumpUntil([&] { return count(u"setlists"_s) == 1 && count(u"notes"_s) == 1; });
}

TEST_F(BandEnginesTest, AfterTheExitFlagOnlyStoppingWorks) {
  build();
  bind();
  signIn(kA);
  ASSERT_TRUE(allStarted());
  setExitInFlight();
  const quint64 generation = engines().roleMirror().bindGeneration();
  engines().restartOwnRoleMirror();
  EXPECT_EQ(engines().roleMirror().bindGeneration(), generation);
  runTask(engines().stopAndAwaitCancels());
  EXPECT_TRUE(noneStarted());
  // The ways to start are tried in turn, directly and through a new binding with a sign-in; the
  // second stop then meets engines that are already stopped.
  engines().start();
  bind();
  signIn(kA);
  EXPECT_TRUE(noneStarted());
  engines().stop();
  EXPECT_TRUE(noneStarted());
}

// The spacing runs on the monotonic clock, whichever way the wall clock
// steps (the parameter: the wall clock's step beside the first 100 s).
class BandEnginesStampTest : public BandEnginesTest, public testing::WithParamInterface<std::chrono::milliseconds> {};

// Timeline on the monotonic clock: a stamp at 0 s, a completion at 100 s that arms a timer for the
// remaining 200 s, one at 200 s that adds none, nothing at 299 s, and the second stamp at 300 s.
// The wall clock's step falls beside the first advance only.
TEST_P(BandEnginesStampTest, CompletionsInsideTheSpacingArmOneStampAtItsEnd) {
  build();
  bind();
  signIn(kA);
  ASSERT_EQ(stampsOfA(), 1);
  advance(100s, GetParam());
  completeElsewhere();
  EXPECT_EQ(stampsOfA(), 1) << "within the spacing";
  EXPECT_EQ(timers.pending(), 1);
  advance(100s);
  completeElsewhere();
  EXPECT_EQ(timers.pending(), 1) << "one deferred stamp only";
  advance(99s);
  EXPECT_EQ(stampsOfA(), 1);
  advance(1s);
  EXPECT_EQ(stampsOfA(), 2) << "at the 300 s mark";
  EXPECT_EQ(timers.pending(), 0);
  EXPECT_TRUE(logged().contains(u"sync: member stamp of band-synced deferred by "_s));
}

INSTANTIATE_TEST_SUITE_P(WallClockSteps, BandEnginesStampTest,
                         testing::Values(0ms, std::chrono::milliseconds(-3'600'000), 3'600'000ms));

TEST_F(BandEnginesTest, SignOutAndInAgainCountsTheFirstIdleStateAgain) {
  build();
  bind();
  signIn(kA);
  ASSERT_EQ(stampsOfA(), 1);
  // Only 10 s have passed, far inside the spacing, so the second stamp shows that signing out
  // drops the spacing as well.
  advance(10s);
  signIn(std::nullopt);
  EXPECT_TRUE(noneStarted());
  EXPECT_EQ(members->openWatches(kSyncedBand), 0) << "signed out, the mirror is idle";
  signIn(kA);
  EXPECT_EQ(stampsOfA(), 2) << "a fresh sign-in's first all-idle state stamps at once";
}

TEST_F(BandEnginesTest, AFailingStampIsLoggedAndChangesNoStatus) {
  build();
  bind();
  members->failNext(kGrpcPermissionDenied, u"denied"_s);
  signIn(kA);
  EXPECT_EQ(stampsOfA(), 0);
  EXPECT_TRUE(logged().contains(u"markSynced failed (band-synced): "_s)) << logged().toStdString();
  EXPECT_TRUE(logged().contains(u"PERMISSION_DENIED"_s));
  EXPECT_EQ(status->phase(), SyncPhase::idle);
  EXPECT_FALSE(status->lastError().has_value());
}

TEST_F(BandEnginesTest, AnErrorMarksTheBandFailedAndANewSyncClearsIt) {
  build();
  bind();
  signIn(kA);
  // One failed watch shows in two places, the shared status and the band's failed mark, and both
  // recover with the next sync.
  songs->failWatches(kSyncedBand, 13, u"internal"_s);
  settle();
  EXPECT_EQ(status->phase(), SyncPhase::error);
  pumpUntil([&] { return failed->contains(kSyncedBand); });
  advance(30s);  // the songs engine listens again and syncs
  pumpUntil([&] { return !failed->contains(kSyncedBand); });
  EXPECT_EQ(status->phase(), SyncPhase::idle);
}

// A listen the band's server refuses runs the erasure reconciliation once
// per refusal, whichever engine it reached.
TEST_F(BandEnginesTest, EachRejectedListenReconcilesTheErasureOnce) {
  build();
  bind();
  signIn(kA);
  songs->failWatches(kSyncedBand, kGrpcPermissionDenied, u"Missing or insufficient permissions."_s);
  settle();
  EXPECT_EQ(denials, 1);
  notes->failWatches(kSyncedBand, kGrpcPermissionDenied, u"Missing or insufficient permissions."_s);
  settle();
  EXPECT_EQ(denials, 2);
  advance(30s);  // both listen again and are refused again
  // The songs engine was refused before and counts again, 2 to 3, so the reconciliation is tied to
  // the refusal and not to an engine's first one.
  songs->failWatches(kSyncedBand, kGrpcPermissionDenied, u"Missing or insufficient permissions."_s);
  settle();
  EXPECT_EQ(denials, 3);
}

// Exit quiesces the active band, then closes the database: the quiesce
// ends only once the last ledger save has, or the save would write into a
// closed database and the device would forget what it sent.
TEST_F(BandEnginesTest, StoppingAwaitsTheLastLedgerSave) {
  // Wraps the real settings, so the ledger can be read back through repos() afterwards, past the
  // gate.
  HookedSettings slow(repos().settings());
  QPromise<void> gate;
  givenAWaitingLedgerSave(slow, gate);
  const auto stopped = std::make_shared<bool>(false);
  // The lambda takes its values as parameters, because a coroutine lambda's captures die with the
  // lambda object while its parameters live in the frame. The shared flag stays valid however late
  // the task ends.
  runDetached(u"stop"_s, [](BandEngines* engines, std::shared_ptr<bool> done) -> QCoro::Task<> {
    QCoro::Task<> stopping = engines->stopAndAwaitCancels();
    co_await std::move(stopping);
    *done = true;
  }(&engines(), stopped));
  // Gives the stop a real chance to end too early; checked right after the call, an unset flag
  // would prove little.
  settle();
  EXPECT_FALSE(*stopped) << "the ledger save still waits";
  gate.finish();
  pumpUntil([&] { return *stopped; });
  const std::optional<QString> ledger = runTask(repos().settings().get(u"sync.sent_writes/band-synced/songs"_s));
  ASSERT_TRUE(ledger.has_value());
  EXPECT_TRUE(ledger->contains(u"\"mine\""_s)) << ledger->toStdString();
}

// The running program disposes of engines (band switch, sign-out, exit)
// while their last ledger save may still run; the exit's last writes, which
// end before the database closes, wait for it.
TEST_F(BandEnginesTest, DisposedEnginesLeaveTheirLastLedgerSaveToTheExitsLastWrites) {
  HookedSettings slow(repos().settings());
  QPromise<void> gate;
  givenAWaitingLedgerSave(slow, gate);
  dropEngines();

  // Fires only when runTask turns the loop, by which time runLastWrites has been called with the
  // save still waiting. Opening the gate beforehand would let the test pass without any waiting.
  QTimer::singleShot(0, [&gate] { gate.finish(); });
  runTask(runLastWrites());
  const std::optional<QString> ledger = runTask(repos().settings().get(u"sync.sent_writes/band-synced/songs"_s));
  ASSERT_TRUE(ledger.has_value()) << "the exit's last writes ended before the save";
  EXPECT_TRUE(ledger->contains(u"\"mine\""_s)) << ledger->toStdString();
}

// Both tests put a different membership row in place first, then call conflictOnSong(); that row
// decides what the hook does with the losing edit.
class BandSongConflictTest : public BandEnginesTest {
 protected:
  // A pending chart edit of this account whose song another device deleted:
  // the edit gives way and goes to the conflict hook.
  void conflictOnSong() {
    // Replaces the leader role from SetUp, which the role mirror could otherwise copy into this
    // account's local row.
    members->addMember(kSyncedBand, u"a"_s, {{u"role"_s, Value(u"member"_s)}});
    build();
    bind();
    signIn(kA);
    Song song{.id = u"s"_s,
              .bandId = kSyncedBand,
              .title = u"Song"_s,
              .chordproBody = u"[C]Old"_s,
              .updatedAt = now(),
              .updatedBy = u"other"_s,
              .createdAt = now(),
              .createdBy = u"other"_s};
    songs->writeAsAnotherDevice(kSyncedBand, u"s"_s, songToFields(song));
    pumpUntil([&] { return count(u"songs"_s) == 1; });
    settle();
    ValueMap mine = songToFields(song);
    mine.set(u"chordproBody"_s, Value(u"[G]My new chart"_s));
    mine.set(u"updatedBy"_s, Value(u"a"_s));
    // The edit stays pending: its push waits.
    songs->holdNext(RemoteOperation::ConditionalPush);
    // Edits the row directly, the way a local change looks to the engine: new text, own uid and
    // the pending mark.
    exec(u"UPDATE songs SET chordpro_body = '[G]My new chart', updated_by = 'a', pending_sync = 1 WHERE id = 's'"_s, {},
         {u"songs"_s});
    settle();
    // Arrives while the push is on hold, so the deletion meets an edit the cloud has not seen.
    songs->deleteAsAnotherDevice(kSyncedBand, u"s"_s);
    settle();
    pumpUntil([&] { return count(u"songs"_s, u"id = 's'"_s) == 0; });
    // The row's removal and the hook's outcome need not coincide; without this pass a test
    // expecting zero copies could look too early.
    settle();
  }
  qint64 copies() { return count(u"songs"_s, u"conflict_of = 's'"_s); }
};

TEST_F(BandSongConflictTest, AMemberWhoMayNotCreateSongsGetsNoCopy) {
  addMembership(u"a"_s, MembershipRole::Member);
  conflictOnSong();
  EXPECT_EQ(copies(), 0);
  EXPECT_TRUE(logged().contains(
      u"Conflict copy skipped for song s: this account cannot create songs in band-synced (issue #51, invariant 9)"_s))
      << logged().toStdString();
}

TEST_F(BandSongConflictTest, AFailingRoleCheckIsLoggedAndTheCopyIsMade) {
  // Written in SQL because NewMembership takes a MembershipRole, which "boss" is not; the unknown
  // role makes the check fail. In doubt the copy is made, so the edit is not lost.
  exec(
      u"INSERT INTO memberships (id, band_id, user_id, display_name, role, updated_at, updated_by, deleted) "
      u"VALUES ('m', ?, 'a', 'A', 'boss', 0, 'a', 0)"_s,
      {SqlValue(kSyncedBand)}, {u"memberships"_s});
  conflictOnSong();
  pumpUntil([&] { return copies() == 1; });
  EXPECT_TRUE(logged().contains(u"Conflict-copy role check failed (band-synced): "_s)) << logged().toStdString();
  EXPECT_EQ(query(u"SELECT title FROM songs WHERE conflict_of = 's'"_s).front().values().front().toText(),
            u"Song (conflicted copy)"_s);
}

}  // namespace
