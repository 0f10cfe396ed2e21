/*
 * Runs the real start-up with recording fakes in place of its neighbours and compares the lines
 * they log with exact expected lists. The `start` helper fills the slots, captures the context
 * when the root view is asked for and runs the sequence; a test then takes a mark in the log,
 * triggers one event and reads what was added since. The fakes, the sign-in and the process-wide
 * state are shared through the fixture, so table cases call `restart` between runs. A separate
 * test at the end drives the window lifecycle observer on a plain widget.
 */
#include "main/startup/shell_slots.h"
#include "analytics/crash_reporting.h"
#include "auth/auth_service.h"
#include "auth/cloud_app_started.h"
#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "band/pending_join_code.h"
#include "core/error_hooks.h"
#include "core/errors.h"
#include "core/process_state.h"
#include "db/migrations/library_schema.h"
#include "fakes/recording_neighbours.h"
#include "fakes/sign_ins_refused.h"
#include "main/screens/startup_failure_screen.h"
#include "main/startup/app_lifecycle.h"
#include "main/startup/artwork_slots.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/settings_slots.h"
#include "main_test_support.h"
#include "records/local_identity.h"
#include "reference/art_disk_cache.h"
#include "repositories/drift_repositories.h"
#include "support/run_task.h"
#include "sync/active_sync_controller.h"
#include "sync/sync_now_controller.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/navigator.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A cloud sign-in whose user and auth-state events the test sets.
class ScriptedAuth final : public SignInsRefused {
 public:
  // Can be set directly, without an event, when a test wants a signed-in user but not the work
  // that the auth-state listener would log.
  std::optional<AuthUser> user;
  StreamController<std::optional<AuthUser>> states;

  std::optional<AuthUser> currentUser() const override { return user; }
  Stream<std::optional<AuthUser>> authStateChanges() const override { return states.stream(); }
  QCoro::Task<> signOut() override { co_return; }
  QCoro::Task<std::optional<QString>> getIdToken() override { co_return std::nullopt; }
  // The user is stored before the event goes out, so a listener that asks for `currentUser` while
  // handling it sees the same user. An empty value is a sign-out.
  void signIn(std::optional<AuthUser> next) {
    user = next;
    states.add(next);
  }
};

// The real start-up over a fresh data folder, with the settings and shell
// slots filled and every neighbour a recording fake.
class ShellSlots : public StartupFixture {
 protected:
  // Collects errors that nobody catches as text in `uncaught`; returning true reports them as
  // handled. The previous handler is kept for `TearDown`, so the two must alternate: a second
  // `SetUp` without it would save this lambda as the previous handler.
  void SetUp() override {
    installDataFolder();
    window.resize(800, 600);
    window.show();
    savedUncaught = setUncaughtErrorHandler([this](std::exception_ptr error, const QString&) {
      uncaught << describeException(error);
      return true;
    });
  }
  void TearDown() override {
    setUncaughtErrorHandler(savedUncaught);
    startup.reset();
  }

  // Runs the sequence to its outcome, with the cloud app started or not;
  // `adjust` may change the filled slots first.
  void start(bool cloud, const std::function<void(StartupSlots&)>& adjust = {}) {
    // The settings, artwork and shell slots are filled first and single hooks replaced afterwards,
    // because a later fill could overwrite the replacements. The root view hook only captures the
    // context and builds no view. `adjust` comes last, so it can wrap or replace any of these, the
    // root view included.
    StartupEnvironment environment;
    environment.window = &fakeWindow;
    environment.presenter = &screens;
    environment.messages = &messages;
    environment.databaseSchema = [] { return quorvellaSchema(); };
    environment.trace = [this](const QString& step) { steps << step; };
    fillSettingsSlots(environment.hooks);
    fillArtworkSlots(environment.hooks);
    fillShellSlots(environment.hooks, fakes.neighbours(), &window);
    environment.hooks.reviewCount = {};
    environment.hooks.rootView = [this](StartupContext& c) {
      context = &c;
      return done();
    };
    if (cloud) {
      environment.hooks.cloudAuthStart = [this] {
        setCloudAppStarted();
        // The service is passed as a parameter and not captured: a coroutine copies its parameters
        // into its own frame, while captures live in the temporary lambda, which is gone once this
        // statement ends.
        return [](std::shared_ptr<AuthService> a) -> QCoro::Task<std::shared_ptr<AuthService>> { co_return a; }(auth);
      };
    }
    if (adjust) adjust(environment.hooks);
    startup = std::make_unique<QuorvellaStartup>(std::move(environment));
    runTask(startup->run(), 30s);
    // An adjusted run may be meant to fail, so its caller checks the outcome itself. The
    // assertions below leave only this helper, not the test that called it.
    if (adjust) return;
    ASSERT_EQ(startup->state(), QuorvellaStartup::State::Running) << steps.join(u", "_s).toStdString();
    ASSERT_NE(context, nullptr);
  }

  // Starts the next case of a table afresh.
  void restart() {
    // The old start-up must be gone and the error handler restored before the process-wide state
    // is reset. The fakes are replaced too, so switches such as `backupStoreBuilds` return to
    // their defaults and have to be set after this call, and a mark taken earlier no longer fits
    // the log.
    TearDown();
    resetProcessStateForTesting();
    resetCloudAppStartedForTesting();
    fakes = RecordingNeighbours();
    auth = std::make_shared<ScriptedAuth>();
    steps.clear();
    uncaught.clear();
    context = nullptr;
    SetUp();
  }

  SeamLog& log() { return *fakes.log; }
  // The calls logged since `mark`, and the mark moved on.
  QStringList since(qsizetype& mark) {
    // With a mark of 20 and 23 logged calls this returns the last three and moves the mark to 23,
    // so consecutive checks never see the same line twice.
    const QStringList out = log().calls.mid(mark);
    mark = log().calls.size();
    return out;
  }
  // The guard made by the latest start-up; there is none to return until `start` has run.
  RecordingLaunchGuard& guard() { return *fakes.guards->back(); }
  // The home view's resume handler, as a log line.
  void recordResumes() {
    // Needs the context, so it can only be called after `start`. Tests that expect an "engines:
    // resume" line install this first.
    ActiveSyncHandlers handlers;
    handlers.resumeCurrentEngines = [this] { log().calls << u"engines: resume"_s; };
    context->activeSync->installHandlers(std::move(handlers));
  }

  RecordingNeighbours fakes;
  std::shared_ptr<ScriptedAuth> auth = std::make_shared<ScriptedAuth>();
  QStringList steps;
  QStringList uncaught;
  UncaughtErrorHandler savedUncaught;
  StartupContext* context = nullptr;
  std::unique_ptr<QuorvellaStartup> startup;
};

// The second field marks an anonymous user. The guest drives the cases in which the backup counts
// as settled without any backup being made.
const AuthUser kUser{u"u1"_s, false};
const AuthUser kGuest{u"g1"_s, true};

TEST_F(ShellSlots, TheServicesAreBuiltInTheBuildersOrderAndTheCloudOnesOnlyWithTheCloud) {
  for (const bool cloud : {false, true}) {
    SCOPED_TRACE(cloud ? "cloud" : "no cloud");
    start(cloud);
    // The whole log is compared, so an extra, missing or moved call fails the test. Cloud-only
    // entries are added at the place where they occur: the erasure store, for example, has to come
    // before the band manager that receives it.
    QStringList expected = {u"snapshots: create"_s, u"identity: syncIdentityToAuth"_s, u"device: create"_s,
                            u"device: name"_s};
    if (cloud) expected << u"stores: erasure"_s;
    expected << u"bands: create"_s << u"guard: create"_s << u"youtube: create"_s << u"spotify: create"_s
             << u"backup: buildRestBackupStore"_s << u"transport: create"_s << u"transport: create"_s
             << u"logos: create"_s;
    if (cloud) expected << u"logos: buildBandLogoFetch"_s;
    expected << u"art: create"_s << u"art: bindLocalChanges"_s << u"art: flushPending"_s << u"art: fetchOwed"_s
             << u"backup: create"_s << u"backup: bindAuth"_s;
    // The offline sign-in's first event: no user.
    if (!cloud) expected << u"guard: clearForSignOut"_s;
    if (cloud) expected << u"consent: create"_s << u"terms: remote"_s;
    expected << u"terms: create"_s;
    EXPECT_EQ(log().calls, expected);

    EXPECT_EQ(context->cloud, cloud);
    EXPECT_TRUE(context->syncStatus && context->syncNow && context->activeSync);
    EXPECT_TRUE(context->activeBand && context->unsyncedBands && context->syncFailedBands && context->erasedBands &&
                context->deletedBands);
    EXPECT_EQ(bool(context->erasureStore), cloud);
    // The manager must hold the very store the context holds. Without the cloud both are null, and
    // the comparison still passes.
    EXPECT_EQ(fakes.bandManagers->back()->inputs().erasureStore, context->erasureStore);
    EXPECT_EQ(bool(context->marketingConsent), cloud);
    EXPECT_EQ(bool(fakes.termsRemotes->back()), cloud);
    EXPECT_EQ(bool(context->memberStoreFactory), cloud);
    EXPECT_EQ(bool(context->quiesce), cloud);
    EXPECT_EQ(bool(context->activeSync->remoteEraseHandler()), cloud);
    EXPECT_EQ(bool(context->engineFactory), cloud);
    EXPECT_TRUE(bool(context->bandHubOpener));
    EXPECT_EQ(LocalIdentity::instance().updatedDevice(), u"Test Laptop"_s);
    // Exit stops YouTube, then Spotify, then the local audio player (found
    // at exit: here none was built), and settles the guard among the last
    // writes.
    ASSERT_EQ(context->players.size(), 3u);
    EXPECT_FALSE(context->players[2]->hasTrackLoaded());
    runTask(context->players[2]->stop());
    fakes.youtubePlayers->back()->load(u"s1"_s);
    runTask(context->players[0]->stop());
    runTask(context->lastWrites());
    // Only the last two lines are compared, so anything logged earlier by loading the track or
    // stopping the idle local player does not matter.
    EXPECT_EQ(log().calls.mid(log().calls.size() - 2), (QStringList{u"youtube: stop"_s, u"guard: settleForExit"_s}));

    restart();
  }
}

TEST_F(ShellSlots, TheBandStateStepsLoadTheStoredSetsInTheirLabelledSteps) {
  start(false);
  // The trace holds the names of all steps that ran; the filter keeps those ending in "state
  // initialization". Comparing the rest as a list checks the order of the band state steps as well
  // as their presence.
  const QStringList traced = steps.filter(QRegularExpression(u"state initialization$"_s));
  QStringList labels;
  for (const char16_t* label : kBandStateStepLabels) labels << QStringView(label).toString();
  EXPECT_EQ(traced, labels);
  EXPECT_FALSE(context->activeBand->value().has_value());
  EXPECT_TRUE(context->unsyncedBands->value().isEmpty());

  // Each step loads its own key: stored now, read by the next start.
  const auto& settings = *context->settingsRepository;
  // Each key gets a different value, so a step that read its neighbour's key would show up below.
  // The comma-separated "u1,u2" must come back as a list of two.
  for (const auto& [key, value] : {std::pair{u"activeBandId"_s, u"b1"_s}, std::pair{u"unsyncedBandIds"_s, u"u1,u2"_s},
                                   std::pair{u"syncFailedBandIds"_s, u"f1"_s}, std::pair{u"erasedBandIds"_s, u"e1"_s},
                                   std::pair{u"deletedByManagerBandIds"_s, u"d1"_s}}) {
    runTask(settings.set(key, value));
  }
  // The database is closed before the second start opens the library again. `context` points into
  // the start-up that `TearDown` destroys, so it is cleared until the next run sets it.
  runTask(context->database->close());
  TearDown();
  resetProcessStateForTesting();
  fakes = RecordingNeighbours();
  context = nullptr;
  SetUp();
  start(false);
  EXPECT_EQ(context->activeBand->value(), u"b1"_s);
  EXPECT_EQ(context->unsyncedBands->value(), (QStringList{u"u1"_s, u"u2"_s}));
  EXPECT_EQ(context->syncFailedBands->value(), QStringList{u"f1"_s});
  EXPECT_EQ(context->erasedBands->value(), QStringList{u"e1"_s});
  EXPECT_EQ(context->deletedBands->value(), QStringList{u"d1"_s});
}

// Closes the database under the step, so that its read fails.
QCoro::Task<> withClosedDatabase(StartupSlot slot, StartupContext& context) {
  // The slot is taken by value so that the coroutine frame keeps it alive across both waits. The
  // context is only referenced and must outlive the task.
  QCoro::Task<> closing = context.database->close();
  co_await std::move(closing);
  QCoro::Task<> running = slot(context);
  co_await std::move(running);
}

TEST_F(ShellSlots, AFailingBandStateLoadFailsItsLabelledStep) {
  // One step is broken in each round while the others keep their real slots. The lambda copies the
  // original slot before it is replaced, so the real load still runs, only against a closed
  // database. The failure screen must then name exactly that step's label.
  for (size_t step = 0; step < kBandStateStepLabels.size(); ++step) {
    SCOPED_TRACE(step);
    restart();
    start(false, [step](StartupSlots& hooks) {
      hooks.bandState[step] = [slot = hooks.bandState[step]](StartupContext& c) { return withClosedDatabase(slot, c); };
    });
    EXPECT_EQ(startup->state(), QuorvellaStartup::State::Failed);
    const auto* failure = qobject_cast<StartupFailureApp*>(window.centralWidget());
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->failure().summaryLine().startsWith(
        u"Failed during "_s + QStringView(kBandStateStepLabels[step]).toString() + u": "_s))
        << failure->failure().summaryLine().toStdString();
  }
}

// An empty device name stands for the failed lookup. The label must stay without a value, not
// become an empty string, and the band manager, which is built later, shows that the sequence went
// on.
TEST_F(ShellSlots, AFailingDeviceNameLeavesTheLabelUnsetAndStartUpGoesOn) {
  fakes.deviceName.clear();
  start(false);
  EXPECT_FALSE(LocalIdentity::instance().updatedDevice().has_value());
  EXPECT_TRUE(log().calls.contains(u"bands: create"_s));
}

// Both failures are set in one run. A missing backup store also means no cloud backup is created
// on top of it, while "terms: create", the last call of a normal start, proves that the remaining
// services were reached.
TEST_F(ShellSlots, WithoutABackupStoreOrALogoServiceTheRestStillStarts) {
  fakes.backupStoreBuilds = false;
  fakes.bandLogoServiceFails = true;
  start(false);
  EXPECT_FALSE(context->backupStore);
  EXPECT_FALSE(context->cloudBackup);
  EXPECT_FALSE(context->bandLogos);
  EXPECT_FALSE(log().calls.contains(u"backup: create"_s));
  EXPECT_TRUE(log().calls.contains(u"terms: create"_s));
}

TEST_F(ShellSlots, EachAuthStateEventRunsTheListenersSteps) {
  // `mayRun` is the guard's answer and `failing` names the calls that throw. A refusal ends the
  // pass after the question. Otherwise the backup is reported settled at once if the user is
  // anonymous or no store exists, then the bands are bootstrapped and the transfers run. A failing
  // bootstrap is still reported settled, but skips the transfers and ends up among the uncaught
  // errors.
  struct Case {
    const char* name;
    std::optional<AuthUser> user;
    bool mayRun;
    bool backupStore;
    QSet<QString> failing;
    QStringList calls;
    QStringList uncaught;
  } cases[] = {
      {"signed out", std::nullopt, true, true, {}, {u"guard: clearForSignOut"_s}, {}},
      {"held back", kUser, false, true, {}, {u"guard: mayRunUnattended (u1)"_s}, {}},
      {"allowed, with a backup service",
       kUser,
       true,
       true,
       {},
       {u"guard: mayRunUnattended (u1)"_s, u"bands: bootstrapFromCloud"_s, u"guard: reportBootstrapSettled"_s,
        u"logos: flushPending"_s, u"art: flushPending"_s, u"art: fetchOwed"_s},
       {}},
      {"allowed, anonymous",
       kGuest,
       true,
       true,
       {},
       {u"guard: mayRunUnattended (g1)"_s, u"guard: reportBackupSettled"_s, u"bands: bootstrapFromCloud"_s,
        u"guard: reportBootstrapSettled"_s, u"logos: flushPending"_s, u"art: flushPending"_s, u"art: fetchOwed"_s},
       {}},
      {"allowed, no backup service",
       kUser,
       true,
       false,
       {},
       {u"guard: mayRunUnattended (u1)"_s, u"guard: reportBackupSettled"_s, u"bands: bootstrapFromCloud"_s,
        u"guard: reportBootstrapSettled"_s, u"logos: flushPending"_s, u"art: flushPending"_s, u"art: fetchOwed"_s},
       {}},
      {"a failing bootstrap",
       kUser,
       true,
       true,
       {u"bands: bootstrapFromCloud"_s},
       {u"guard: mayRunUnattended (u1)"_s, u"bands: bootstrapFromCloud"_s, u"guard: reportBootstrapSettled"_s},
       {u"bands: bootstrapFromCloud failed"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This switch has to be set before `start`, which builds the store. The guard's answer and the
    // failing calls come after it, because the guard does not exist earlier and the start-up
    // itself should not fail.
    fakes.backupStoreBuilds = c.backupStore;
    start(true);
    guard().mayRun = c.mayRun;
    log().failing = c.failing;
    qsizetype mark = log().calls.size();
    auth->signIn(c.user);
    drainEvents();
    EXPECT_EQ(since(mark), c.calls);
    // Crash reporting follows the user alone: it counts as signed in even when the guard holds the
    // rest of the pass back.
    EXPECT_EQ(crashReportingSignedIn(), c.user.has_value());
    EXPECT_EQ(uncaught.size(), c.uncaught.size());
    // A differing size does not stop the test, so the loop is bounded by both lists.
    for (qsizetype i = 0; i < c.uncaught.size() && i < uncaught.size(); ++i)
      EXPECT_TRUE(uncaught[i].contains(c.uncaught[i]));

    restart();
  }
}

// A torn-down start-up leaves nothing running that would write to its
// library: the identity mirror ends with it, and a sign-in pass waiting for
// the guard's decision stops there.
TEST_F(ShellSlots, TheIdentityMirrorAndAPassInFlightEndWithTheStartUp) {
  start(true);
  // A started but unfinished promise holds the pass at the guard's decision. The local pointer
  // keeps it alive after the start-up is gone, so it can still be finished then.
  auto decision = std::make_shared<QPromise<void>>();
  decision->start();
  guard().decisionGate = decision;
  qsizetype mark = log().calls.size();
  auth->signIn(kUser);
  drainEvents();
  EXPECT_EQ(since(mark), QStringList{u"guard: mayRunUnattended (u1)"_s});

  startup.reset();
  context = nullptr;
  EXPECT_TRUE(since(mark).contains(u"identity: mirror ended"_s));
  // The decision arrives only after the start-up was destroyed. A pass that had survived would now
  // continue with the bootstrap and add lines to the log, which the fixture still owns.
  decision->finish();
  drainEvents();
  EXPECT_EQ(since(mark), QStringList{}) << "no bootstrap, settle or transfer";
}

TEST_F(ShellSlots, TheAttendedPassRunsTheSignedInWorkAndSettlesTheBackup) {
  // The engines resume only when the guard is attended or armed, and only a signed-in,
  // non-anonymous user with a store gets a backup. The backup is reported settled in each
  // signed-in case, even when it throws, so that nothing keeps waiting for it.
  struct Case {
    const char* name;
    std::optional<AuthUser> user;
    bool attended;
    bool backupStore;
    QSet<QString> failing;
    QStringList calls;
  } cases[] = {
      {"signed out", std::nullopt, true, true, {}, {}},
      {"attended, with a backup",
       kUser,
       true,
       true,
       {},
       {u"bands: bootstrapFromCloud"_s, u"guard: reportBootstrapSettled"_s, u"logos: flushPending"_s,
        u"art: flushPending"_s, u"art: fetchOwed"_s, u"engines: resume"_s, u"backup: backUpAutomatically (u1)"_s,
        u"guard: reportBackupSettled"_s}},
      {"neither attended nor armed, anonymous",
       kGuest,
       false,
       true,
       {},
       {u"bands: bootstrapFromCloud"_s, u"guard: reportBootstrapSettled"_s, u"logos: flushPending"_s,
        u"art: flushPending"_s, u"art: fetchOwed"_s, u"guard: reportBackupSettled"_s}},
      {"no backup service",
       kUser,
       true,
       false,
       {},
       {u"bands: bootstrapFromCloud"_s, u"guard: reportBootstrapSettled"_s, u"logos: flushPending"_s,
        u"art: flushPending"_s, u"art: fetchOwed"_s, u"engines: resume"_s, u"guard: reportBackupSettled"_s}},
      {"a failing backup",
       kUser,
       true,
       true,
       {u"backup: backUpAutomatically"_s},
       {u"bands: bootstrapFromCloud"_s, u"guard: reportBootstrapSettled"_s, u"logos: flushPending"_s,
        u"art: flushPending"_s, u"art: fetchOwed"_s, u"engines: resume"_s, u"backup: backUpAutomatically (u1)"_s,
        u"guard: reportBackupSettled"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    fakes.backupStoreBuilds = c.backupStore;
    start(true);
    recordResumes();
    // Set without an event: `signIn` would also start the listener's own pass and mix its calls
    // into the log.
    auth->user = c.user;
    guard().setStates(c.attended, false);
    log().failing = c.failing;
    qsizetype mark = log().calls.size();
    ASSERT_TRUE(guard().hasAttendedPass());
    bool failed = false;
    try {
      runTask(guard().runAttendedPhase());
    } catch (const StateError&) {
      failed = true;
    }
    // Unlike the auth listener, which leaves its error to the uncaught handler, this pass hands a
    // failing backup's error to its caller. Other exception types are not caught here and fail the
    // test.
    EXPECT_EQ(failed, !c.failing.isEmpty());
    QStringList calls = since(mark);
    // The fake guard logs the request to run the phase as well; removing that line leaves only the
    // work done by the pass.
    calls.removeAll(u"guard: runAttendedPhase"_s);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(ShellSlots, GuardChangesAfterRestoreAndTheWindowsStatesDriveTheirObservers) {
  start(true);
  recordResumes();
  context->syncNow->setHandler(SyncNowHandler([this] { log().calls << u"engines: syncNow"_s; }));
  qsizetype mark = log().calls.size();

  // The guard's listener resumes the engines only while attended or armed.
  for (const auto& [attended, armed, resumes] :
       {std::tuple{false, false, false}, std::tuple{true, false, true}, std::tuple{false, true, true}}) {
    guard().setStates(attended, armed);
    EXPECT_EQ(since(mark), resumes ? QStringList{u"engines: resume"_s} : QStringList{});
  }

  // After a restore the bands are fetched before the engines sync, and owed artwork is fetched
  // last.
  runTask(fakes.cloudBackups->back()->inputs().afterRestore());
  EXPECT_EQ(since(mark), (QStringList{u"bands: bootstrapFromCloud"_s, u"engines: syncNow"_s, u"art: fetchOwed"_s}));

  window.showMinimized();
  // The window system reports a state change with a delay, so the test waits for the state first
  // and then drains the events, letting the observers finish before the log is read.
  pumpUntil([this] { return context->lifecycle->state() == AppLifecycleState::hidden; });
  drainEvents();
  EXPECT_EQ(since(mark), QStringList{u"guard: reportLeftResumed"_s});
  window.showNormal();
  window.activateWindow();
  pumpUntil([this] { return context->lifecycle->state() == AppLifecycleState::resumed; });
  drainEvents();
  EXPECT_EQ(since(mark), (QStringList{u"art: flushPending"_s, u"art: fetchOwed"_s}));
}

TEST_F(ShellSlots, TheGatesFollowTheCloudAndTheUnsyncedBands) {
  for (const bool cloud : {false, true}) {
    SCOPED_TRACE(cloud ? "cloud" : "no cloud");
    restart();
    start(cloud);
    // The set changes after the services were built, so the gates pass only if they read it at
    // each call. Publishing a logo needs the cloud, a band code other than the "LOCAL1" kind and a
    // band outside this set; the artwork gate looks at the set alone and gives the same answers
    // with and without the cloud.
    context->unsyncedBands->setValue({u"off"_s});
    const BandLogoPublishGate& publish = fakes.bandLogoServices->back()->gate();
    const auto band = [](const char* id, const char* code) {
      Band b;
      b.id = QString::fromLatin1(id);
      b.bandCode = QString::fromLatin1(code);
      return b;
    };
    EXPECT_EQ(publish(band("b1", "CODE1")), cloud);
    EXPECT_FALSE(publish(band("b2", "LOCAL1")));
    EXPECT_FALSE(publish(band("off", "CODE2")));
    const auto& artwork = fakes.songArtSyncs->back()->inputs().bandGate;
    EXPECT_TRUE(artwork(u"b1"_s));
    EXPECT_FALSE(artwork(u"off"_s));
  }
}

TEST_F(ShellSlots, TheEngineFactoryBuildsBoundEnginesThatHoldWhileTheGuardKeepsWorkBack) {
  start(true);
  qsizetype mark = log().calls.size();
  // The member, note, setlist and song stores are made for the band before its engines, and the
  // engines are bound to the sign-in last. The two reconcile callbacks below take no band
  // argument, so they must already carry "b7".
  std::unique_ptr<BandSyncEngines> engines = context->engineFactory(u"b7"_s);
  EXPECT_EQ(since(mark), (QStringList{u"stores: members"_s, u"stores: notes"_s, u"stores: setlists"_s,
                                      u"stores: songs"_s, u"engines: forBand (b7)"_s, u"engines: bindAuth (b7)"_s}));
  RecordingBandSyncEngines& made = *fakes.engines->back();
  EXPECT_EQ(made.inputs().syncStatus, context->syncStatus);
  EXPECT_EQ(made.inputs().syncFailedBands, context->syncFailedBands);
  EXPECT_TRUE(runTask(made.inputs().reconcileBandFateBeforeRemovals()));
  runTask(made.inputs().reconcileErasureAfterDenial());
  EXPECT_EQ(since(mark), (QStringList{u"bands: reconcileBandFateBeforeRemovals (b7)"_s,
                                      u"bands: reconcileErasureAfterDenial (b7)"_s}));
  for (const auto& [attended, armed, holds] :
       {std::tuple{false, false, true}, std::tuple{true, false, false}, std::tuple{false, true, false}}) {
    guard().setStates(attended, armed);
    // The hold is asked anew after each change of the guard. It is true only while the guard is
    // neither attended nor armed.
    EXPECT_EQ(made.hold()(), holds);
  }
}

TEST_F(ShellSlots, TheEraseHandlerCleansArtworkFirstMakesEachReaderOnceAndErasesAsTheUser) {
  start(true);
  const RemoteEraseHandler& erase = context->activeSync->remoteEraseHandler();
  qsizetype mark = log().calls.size();
  // The first song shows the full order: artwork cleanup is prepared, the reader is made, and the
  // cleanup runs last. The second song reuses that reader, so its log has no reader line, and a
  // setlist gets a reader of its own but no artwork steps.
  EXPECT_EQ(runTask(erase(u"b1"_s, ErasableCollection::Songs, u"s1"_s)), EraseOutcome::Erased);
  EXPECT_EQ(since(mark), (QStringList{u"art: prepareErasureCleanup (b1, s1)"_s, u"stores: reader (songs)"_s,
                                      u"art: cleanup (b1, s1)"_s}));
  // The user changes between two erasures that share one reader. "s1" must carry the fallback
  // "local-user" and "s2" the new "u9", which shows that the name is read at each erasure and not
  // when the reader is made.
  LocalIdentity::instance().setUid(u"u9"_s);
  EXPECT_EQ(runTask(erase(u"b1"_s, ErasableCollection::Songs, u"s2"_s)), EraseOutcome::Erased);
  EXPECT_EQ(runTask(erase(u"b1"_s, ErasableCollection::Setlists, u"l1"_s)), EraseOutcome::Erased);
  EXPECT_EQ(since(mark), (QStringList{u"art: prepareErasureCleanup (b1, s2)"_s, u"art: cleanup (b1, s2)"_s,
                                      u"stores: reader (setlists)"_s}));
  ASSERT_EQ(fakes.documentReaders->size(), 2u);
  // A missing document or field gives an empty string, so it shows as a failed comparison and not
  // as a null access.
  const auto updatedBy = [&](size_t reader, const QString& doc) {
    const std::optional<ValueMap> fields =
        runTask((*fakes.documentReaders)[reader].second->readServerDoc(u"b1"_s, doc));
    const Value* by = fields ? fields->get(u"updatedBy"_s) : nullptr;
    return by ? by->toString() : QString();
  };
  EXPECT_EQ(updatedBy(0, u"s1"_s), u"local-user"_s);
  EXPECT_EQ(updatedBy(0, u"s2"_s), u"u9"_s);
  EXPECT_EQ(updatedBy(1, u"l1"_s), u"u9"_s);
}

TEST_F(ShellSlots, TheBandHubOpensOverTheNavigatorWithItsLimitsAndTakesTheJoinCodeOnce) {
  for (const bool cloud : {false, true}) {
    SCOPED_TRACE(cloud ? "cloud" : "no cloud");
    restart();
    start(cloud);
    auto* home = new QLabel(u"home"_s);
    Navigator navigator(home);
    navigator.resize(400, 300);
    navigator.show();
    PendingJoinCode::instance().setValue(u"JOIN42"_s);
    context->bandHubOpener(home);
    // A depth of 2 is the home page plus the band screen.
    pumpUntil([&] { return navigator.depth() == 2; });
    EXPECT_TRUE(navigator.currentRoute()->findChild<QLabel*>(u"band-screen"_s) != nullptr ||
                navigator.currentRoute()->objectName() == u"band-screen"_s);
    EXPECT_FALSE(PendingJoinCode::instance().value().has_value());
    navigator.pop();
    pumpUntil([&] { return navigator.depth() == 1; });
    context->bandHubOpener(home);
    pumpUntil([&] { return navigator.depth() == 2; });
    ASSERT_EQ(fakes.bandScreens->size(), 2u);
    const BandScreenInputs& first = fakes.bandScreens->front();
    EXPECT_EQ(first.pendingJoinCode, u"JOIN42"_s);
    EXPECT_FALSE(fakes.bandScreens->back().pendingJoinCode.has_value());
    EXPECT_EQ(first.limits, (BandScreenLimits{60s, 30s, 30s, 10s, 60s}));
    // `target` returns null unless the function holds exactly this pointer type, so a lambda
    // wrapped around the reporter would fail here even if it forwarded the call.
    const auto* reporter = first.nonFatalErrors.target<void (*)(std::exception_ptr, const QString&)>();
    ASSERT_NE(reporter, nullptr);
    EXPECT_EQ(*reporter, &recordNonFatalError);
    EXPECT_EQ(bool(first.memberStoreFactory), cloud);
    EXPECT_EQ(first.launchGuard, context->launchGuard);
    EXPECT_EQ(first.bandManager, context->bandManager);
    navigator.pop();
    pumpUntil([&] { return navigator.depth() == 1; });
  }
}

// The builder schedules the sweep on whichever root it yields; a later call
// for the same context (the root's own, say) schedules nothing again.
TEST_F(ShellSlots, TheArtCacheIsSweptOnceAfterTheShownRootsFirstFrame) {
  EXPECT_EQ(ArtDiskCache::maxBytes, 134'217'728);
  EXPECT_EQ(ArtDiskCache::maxFiles, 2'000);
  const struct {
    const char* name;
    bool slotBuildsRoot;
  } cases[] = {{"the empty root page", false}, {"a root built by its slot", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    const QString cache = dataDir + u"/art_cache"_s;
    const auto fill = [&] {
      // The bound is inclusive: 2,001 files, one over the limit. At one byte each they stay far
      // below the size limit of 128 MiB, so the count alone triggers the sweep.
      for (int i = 0; i <= ArtDiskCache::maxFiles; ++i) {
        QFile f(cache + u"/"_s + ArtDiskCache::entryName(QString::number(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
      }
    };
    const auto files = [&] { return QDir(cache).entryList(QDir::Files).size(); };
    ASSERT_TRUE(QDir().mkpath(cache));
    fill();
    // A hidden window paints no frame, so the sweep must wait and the count is still 2,001 after
    // start-up.
    window.hide();
    start(false, [&](StartupSlots& hooks) {
      hooks.rootView = [this, built = c.slotBuildsRoot](StartupContext& s) {
        // This hook replaces the one from `start`, so it has to capture the context itself.
        context = &s;
        if (built) s.rootView = std::make_unique<QLabel>(u"built root"_s);
        return done();
      };
    });
    ASSERT_EQ(startup->state(), QuorvellaStartup::State::Running) << steps.join(u", "_s).toStdString();
    ASSERT_NE(context, nullptr);
    QWidget* root = window.centralWidget();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(root) != nullptr, c.slotBuildsRoot);
    drainEvents();
    EXPECT_EQ(files(), ArtDiskCache::maxFiles + 1);  // not shown yet

    window.show();
    // The sweep goes down to 1,600 files, 80% of the limit, and not just to 2,000. The exact check
    // that follows catches one that removes more.
    pumpUntil([&] { return files() <= 1600; });
    EXPECT_EQ(files(), 1600);

    // A second call adds nothing to the next frame: only the marker runs.
    fill();
    bool again = false;
    bool framed = false;
    // Would run only if the second call scheduled the list again. The separate `framed` marker
    // proves that a frame did pass, so the unchanged flag and file count are not just the result
    // of looking too early.
    context->afterRootFirstFrame.push_back([&again] { again = true; });
    scheduleAfterRootFirstFrame(root, *context);
    afterFirstFrame(root, [&framed] { framed = true; });
    pumpUntil([&] { return framed; });
    drainEvents();
    EXPECT_FALSE(again);
    EXPECT_EQ(files(), ArtDiskCache::maxFiles + 1);
  }
}

}  // namespace

namespace {

TEST(AppLifecycleTest, TheWindowsMinimisingOrHidingIsHiddenAndEachChangeIsToldOnce) {
  QWidget window;
  window.resize(200, 100);
  window.show();
  window.activateWindow();
  AppLifecycle lifecycle(&window);
  pumpUntil([&] { return lifecycle.state() == AppLifecycleState::resumed; });
  ASSERT_EQ(lifecycle.state(), AppLifecycleState::resumed);
  // Connected only once the window is active, so the changes on the way there are not recorded.
  // The list then holds hidden for the first minimising, resumed for the return and hidden for the
  // hiding.
  QList<AppLifecycleState> told;
  QObject::connect(&lifecycle, &AppLifecycle::stateChanged, [&](AppLifecycleState s) { told << s; });

  window.showMinimized();
  drainEvents();
  window.showMinimized();  // no change, nothing told
  drainEvents();
  window.showNormal();
  window.activateWindow();
  pumpUntil([&] { return lifecycle.state() == AppLifecycleState::resumed; });
  window.hide();
  drainEvents();
  EXPECT_EQ(told, (QList<AppLifecycleState>{AppLifecycleState::hidden, AppLifecycleState::resumed,
                                            AppLifecycleState::hidden}));
}

}  // namespace
