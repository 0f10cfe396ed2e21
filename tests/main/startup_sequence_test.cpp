/*
 * Drives the whole start-up sequence over a real database in a temporary folder and checks the
 * order of its steps and how it ends: running, failed, busy or abandoned. Two logs carry the
 * evidence. `steps` takes the sequence's own trace, the presenter's notes and the end of the
 * database worker, while `ran` takes the names of the slots that were called. A test changes
 * `environment`, `schema` or the data folder, calls start(), then reads the logs, the state and
 * the window's central widget. Table tests call restart() between cases, and a case makes its
 * changes after that call because it builds a new environment. Tests that must act midway hold a
 * slot open on a future and drive run() themselves.
 */
#include "auth/cloud_app_started.h"
#include "auth/offline_auth_service.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "core/process_state.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "db/sqlite_connection.h"
#include "fakes/fake_download_site.h"
#include "fakes/sign_ins_refused.h"
#include "fakes/unlockable_vfs.h"
#include "main/process_objects.h"
#include "main/screens/already_open_screen.h"
#include "main/screens/lock_unavailable_notice.h"
#include "main/screens/startup_failure_screen.h"
#include "main/startup/artwork_slots.h"
#include "main/startup/player_slots.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/settings_slots.h"
#include "main_test_support.h"
#include "reference/audio/local_audio_player_controller.h"
#include "settings/shared_preferences.h"
#include "settings/theme_mode_controller.h"
#include "support/child_process.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "support/test_paths.h"
#include "ui/foundation/navigator.h"
#include "ui/library/library_art_size.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "updates/update_check_controller.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <sys/stat.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QRegularExpression>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QString text(const char16_t* s) { return QStringView(s).toString(); }

QCoro::Task<> failing(QString message) {
  throw StateError(message);
  // Never reached, but it makes the function a coroutine. The exception is therefore stored in the
  // returned task and comes out where the task is awaited, not at the call.
  co_return;
}

// Shows what it is asked to, and notes it in the shared log first.
class NotingPresenter final : public StartupPresenter {
 public:
  // Both arguments are kept as references, so the inner presenter and the log must outlive this
  // object.
  NotingPresenter(StartupPresenter& inner, QStringList& log) : inner_(inner), log_(log) {}
  void showRootView(std::unique_ptr<QWidget> root) override {
    // Noted before forwarding, so the entry's place in the log is the moment the sequence asked
    // for the view, whatever the inner presenter does next.
    log_ << u"shown: root view"_s;
    inner_.showRootView(std::move(root));
  }
  void showFailure(const StartupFailure& failure) override {
    log_ << u"shown: failure"_s;
    inner_.showFailure(failure);
  }
  void showAlreadyOpen(const QString& path, StartupAttempt attempt) override {
    log_ << u"shown: already open"_s;
    inner_.showAlreadyOpen(path, std::move(attempt));
  }

 private:
  StartupPresenter& inner_;
  QStringList& log_;
};

// The fixture: a real database in a temporary data folder, the real screens
// in a window of the test, every slot a recorder.
class Startup : public StartupFixture {
 public:  // the case tables reach in
  void SetUp() override {
    installDataFolder();
    // The note is posted through `logContext`, so `steps` is changed on the thread that object
    // lives on even if the callback comes from another one. A note from another thread arrives
    // only when events are processed.
    QStringList* log = &steps;
    QObject* context = &logContext;  // pending notes go with the fixture
    installDatabaseProvider(
        [log, context] { QMetaObject::invokeMethod(context, [log] { *log << u"worker ended"_s; }); });
    window.resize(800, 600);
    window.show();
    environment.window = &fakeWindow;
    environment.presenter = &presenter;
    environment.messages = &messages;
    // Reads the member when the sequence asks for the schema, so a test may replace `schema` or
    // its migration callbacks after SetUp and still have the change used.
    environment.databaseSchema = [this] { return schema; };
    environment.trace = [this](const QString& step) { steps << step; };
    // Leaves `cloudAuthStart` unset, so a start without further changes takes the path with no
    // cloud.
    recordEverySlot();
  }
  void TearDown() override {
    // The start-up goes before the provider is restored, so nothing it still holds outlives the
    // provider it was started with.
    startup.reset();
    restoreDatabaseProvider();
  }

  void recordEverySlot() {
    auto recorder = [this](const QString& name) {
      return StartupSlot([this, name](StartupContext&) {
        ran << name;
        return done();
      });
    };
    StartupSlots& h = environment.hooks;
    // The names here belong to `ran` and need not equal the labels in `steps`: the slot noted as
    // "session purge" runs in the step traced as "Fresh-container session purge".
    for (auto [slot, name] : std::initializer_list<std::pair<StartupSlot*, const char*>>{
             {&h.reviewCount, "review count"},
             {&h.artCache, "art cache"},
             {&h.placementController, "placement controller"},
             {&h.snapshotService, "snapshot service"},
             {&h.sessionPurge, "session purge"},
             {&h.identityAndSync, "identity and sync"},
             {&h.deviceIdentity, "device identity"},
             {&h.bandServiceAndPlayers, "band service and players"},
             {&h.backupStore, "backup store"},
             {&h.bandLogos, "band logos"},
             {&h.songArtwork, "song artwork"},
             {&h.cloudBackup, "cloud backup"},
             {&h.authListeners, "auth listeners"},
             {&h.launchGuardPasses, "launch guard passes"},
             {&h.termsAcceptance, "terms acceptance"},
             {&h.artCacheSweep, "art cache sweep"},
             {&h.bandHubOpener, "band-hub opener"},
             {&h.remoteEraseHandler, "remote erase handler"},
             {&h.localAudioPlayer, "local audio player"},
             {&h.engineFactory, "engine factory"},
             {&h.rootView, "root view"}}) {
      *slot = recorder(QString::fromLatin1(name));
    }
    // The settings and band-state slots are arrays matched to their label tables by index, so slot
    // i is noted under the label its step reports on failure.
    for (size_t i = 0; i < h.settings.size(); ++i) h.settings[i] = recorder(text(kSettingsStepLabels[i]));
    for (size_t i = 0; i < h.bandState.size(); ++i) h.bandState[i] = recorder(text(kBandStateStepLabels[i]));
    // These two slots return nothing instead of a task, so they can't share the recorder above.
    h.telemetry = [this](StartupContext&) { ran << u"telemetry"_s; };
    h.diagnostics = [this](StartupContext&) { ran << u"diagnostics"_s; };
  }

  // Puts the real settings services in their slots, each noted in `ran`
  // before it runs.
  void fillSettingsServices() {
    // A scratch set: the real services are taken from it one by one and the rest is dropped. Each
    // wrapper below captures its slot by value, so it doesn't depend on this local.
    StartupSlots real;
    fillSettingsSlots(real);
    auto noted = [this](const QString& name, StartupSlot slot) {
      return StartupSlot([this, name, slot](StartupContext& context) {
        ran << name;
        return slot(context);
      });
    };
    // Replaces the review count, the session purge and the settings steps; the other slots stay
    // recorders. It must come after restart(), which would put recorders back in these places too.
    StartupSlots& h = environment.hooks;
    h.reviewCount = noted(u"review count"_s, real.reviewCount);
    h.sessionPurge = noted(u"session purge"_s, real.sessionPurge);
    for (size_t i = 0; i < h.settings.size(); ++i) {
      h.settings[i] = noted(text(kSettingsStepLabels[i]), real.settings[i]);
    }
  }

  // Runs the whole sequence to its first outcome.
  void start() {
    // Slots and other environment fields have to be in place by now, as run() follows at once.
    startup = std::make_unique<QuorvellaStartup>(environment);
    runTask(startup->run(), 30s);
  }
  QString databaseFile() const { return dataDir + u"/quorvella.sqlite"_s; }
  // qobject_cast gives null for an empty window as well as for another screen, so a null result
  // means only that the failure screen isn't what is showing.
  StartupFailureApp* failureScreen() const { return qobject_cast<StartupFailureApp*>(window.centralWidget()); }
  AlreadyOpenApp* alreadyOpenScreen() const { return qobject_cast<AlreadyOpenApp*>(window.centralWidget()); }
  QWidget* content() const { return window.centralWidget(); }

  // Starts the next case of a table afresh.
  void restart() {
    // The old start-up and its provider go first, then the process state, the logs and the
    // environment, and SetUp fills the new environment last. `schema` is not reset, so a change to
    // it carries over to the next case.
    TearDown();
    resetProcessStateForTesting();
    steps.clear();
    ran.clear();
    fakeWindow = FakeWindow();
    environment = StartupEnvironment();
    SetUp();
  }

  // Declared before the logs and the start-up, so it is destroyed after them.
  QObject logContext;
  DatabaseSchema schema = quorvellaSchema();
  QStringList steps;
  QStringList ran;
  // Holds a reference to `steps`, which is declared above it and so is constructed earlier and
  // destroyed later.
  NotingPresenter presenter{screens, steps};
  StartupEnvironment environment;
  // Declared last, so it is destroyed first, while the environment and the presenter it was given
  // still exist.
  std::unique_ptr<QuorvellaStartup> startup;
};

// Takes any range of UTF-16 literals, so the settings and band-state tables can share it despite
// their different lengths.
QStringList labels(const auto& list) {
  QStringList out;
  for (const char16_t* label : list) out << QStringView(label).toString();
  return out;
}

// The trace expected of a start without failures. The cloud adds a single entry, "crash
// reporting", right after "auth start". "exit check" stands three times: after the lock check,
// after the device identity and after the band service. Those are the places where the abandoning
// cases below can stop.
QStringList cleanStartSteps(bool cloud) {
  QStringList steps = {u"Data directory resolution"_s,
                       u"Device settings storage initialization"_s,
                       u"reports load"_s,
                       u"review count"_s,
                       u"art cache"_s,
                       u"auth start"_s};
  if (cloud) steps << u"crash reporting"_s;
  steps << u"telemetry"_s << u"diagnostics"_s << u"placement controller"_s << u"Desktop window setup"_s
        << u"document-store choice"_s << u"repositories"_s << u"Database open/migration"_s << u"lock check"_s
        << u"exit check"_s << u"Fresh-container session purge"_s << u"identity and sync controllers"_s;
  // Taken from the production label tables, so a renamed label changes this list with it, while a
  // step moved out of its group shows as a difference.
  steps << labels(kSettingsStepLabels);
  steps << u"docked-video switch"_s;
  steps << labels(kBandStateStepLabels);
  steps << u"device identity"_s << u"exit check"_s << u"band service and players"_s << u"exit check"_s
        << u"exit observer"_s << u"backup store"_s << u"band logos"_s << u"song artwork"_s << u"cloud backup"_s
        << u"auth listeners"_s << u"launch guard passes"_s << u"terms acceptance"_s << u"art cache sweep"_s
        << u"band-hub opener"_s << u"remote erase handler"_s << u"local audio player"_s << u"engine factory"_s
        << u"root view"_s << u"shown: root view"_s;
  return steps;
}

// Spelled out in full rather than taken from the service, so a change of wording shows up as a
// failing comparison.
const QString kStartedOfflineMessage =
    u"Quorvella started offline, so sign-in and sync are paused. Your library, charts and setlists all work. "
    u"Restart Quorvella when you are back online."_s;
const QString kUnavailableMessage =
    u"Sign-in is unavailable on this device. Everything offline - your library, charts and setlists - still works."_s;

// Stands for a cloud service that came up with nobody signed in: no current user, a stream that
// gives that one state, and no token.
class FakeCloudAuth final : public test::SignInsRefused {
 public:
  std::optional<AuthUser> currentUser() const override { return std::nullopt; }
  Stream<std::optional<AuthUser>> authStateChanges() const override {
    return Stream<std::optional<AuthUser>>::just(std::nullopt);
  }
  QCoro::Task<> signOut() override { co_return; }
  QCoro::Task<std::optional<QString>> getIdToken() override { co_return std::nullopt; }
};

}  // namespace

TEST_F(Startup, ACleanStartRunsEveryStepInOrderAndEndsRunning) {
  // The first pass uses the environment from SetUp; the second calls restart() so that it starts
  // with empty logs and a new environment.
  for (bool cloud : {false, true}) {
    SCOPED_TRACE(cloud ? "cloud app started" : "no cloud");
    if (cloud) {
      restart();
      environment.hooks.cloudAuthStart = [] {
        // Runs when the sequence calls the slot, before the task exists, so the cloud already
        // counts as started when the service is awaited.
        setCloudAppStarted();
        return []() -> QCoro::Task<std::shared_ptr<AuthService>> { co_return std::make_shared<FakeCloudAuth>(); }();
      };
    }
    start();
    // The pattern keeps entries that don't begin with "worker". The end of the database worker is
    // posted as an event and isn't part of the sequence's own order.
    EXPECT_EQ(steps.filter(QRegularExpression(u"^(?!worker)"_s)), cleanStartSteps(cloud));
    // 21 single slots, 10 settings steps, 5 band-state steps, then telemetry and diagnostics: 38
    // names. A slot added to the sequence and recorded in the fixture changes this sum.
    EXPECT_EQ(ran.size(), 21 + 10 + 5 + 2);
    EXPECT_EQ(startup->state(), QuorvellaStartup::State::Running);
    // The root view slot is only a recorder here and builds no widget, so this object comes from
    // the sequence itself.
    EXPECT_EQ(content()->objectName(), u"RootView"_s);
    EXPECT_EQ(fakeWindow.minimumSize, QSize(320, 240));
    const QStringList setup = {u"ensureInitialized"_s,       u"setPreventClose(true)"_s, u"waitUntilReadyToShow"_s,
                               u"setMinimumSize(320x240)"_s, u"hideTitleBar"_s,          u"show"_s};
    // An exact list, so order counts: the close guard is set before the window is made ready, and
    // the window is shown last, after its minimum size and hidden title bar.
    EXPECT_EQ(fakeWindow.calls, setup);
    EXPECT_TRUE(QFile::exists(databaseFile()));
  }
}

TEST_F(Startup, TheSettingsServicesRunInTheirStepsAndLeaveEveryDisplaySettingLoaded) {
  for (bool cloud : {false, true}) {
    SCOPED_TRACE(cloud ? "cloud app started" : "no cloud");
    restart();
    if (cloud) {
      environment.hooks.cloudAuthStart = [] {
        setCloudAppStarted();
        return []() -> QCoro::Task<std::shared_ptr<AuthService>> { co_return std::make_shared<FakeCloudAuth>(); }();
      };
    }
    schema = quorvellaSchema();
    fillSettingsServices();
    bool loaded = false;
    // Replaces the last slot, which runs after all the settings steps, so each pointer it looks at
    // has had its chance to be filled. The result is copied into a local flag, since the context
    // is only borrowed during the call.
    environment.hooks.rootView = [&loaded](StartupContext& context) {
      const DisplaySettings& d = context.displaySettings;
      loaded = d.theme && d.chartFont && d.chordNotation && d.chordPosition && d.chordShading && d.sectionColour &&
               d.videoSize && d.videoPosition;
      return done();
    };
    start();
    // The trace is the same as with recorders: it comes from the sequence, not from what fills the
    // slots.
    EXPECT_EQ(steps.filter(QRegularExpression(u"^(?!worker)"_s)), cleanStartSteps(cloud));
    QStringList expected = {u"review count"_s, u"session purge"_s};
    expected << labels(kSettingsStepLabels);
    // `ran` also holds the recorders of other slots, so it is cut down to the expected names with
    // their order kept. A service that ran twice or out of turn would make the lists differ.
    QStringList settingsRan;
    for (const QString& name : ran) {
      if (expected.contains(name)) settingsRan << name;
    }
    EXPECT_EQ(settingsRan, expected);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(startup->state(), QuorvellaStartup::State::Running);
  }
}

TEST_F(Startup, TheArtSizeStepMigratesTheStoredStepIntoTheProcessWideController) {
  // Written before start(), as the art size step reads the file during the sequence. The value
  // sits under the older "v3" key.
  dir.write(u"data/shared_preferences.json"_s, R"({"qv.library_art_size_step_v3":3})");
  schema = quorvellaSchema();
  fillSettingsServices();
  LibraryArtSizeController* first = processLibraryArtSize().controller();
  // Before the start the controller holds its default, 6, and doesn't count as the user's choice.
  // This makes the later 5 evidence of the load.
  EXPECT_EQ(first->value(), 6);
  EXPECT_FALSE(first->isExplicit());
  start();
  ASSERT_EQ(startup->state(), QuorvellaStartup::State::Running);
  // 160 px is step 5.
  LibraryArtSizeController* loaded = processLibraryArtSize().controller();
  EXPECT_EQ(loaded->value(), 5);
  EXPECT_TRUE(loaded->isExplicit());
  QFile file(dataDir + u"/shared_preferences.json"_s);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
  // The old step 3 becomes step 5 and is stored under the new key; the old key keeps its 3, so the
  // migration adds a value and doesn't move it.
  EXPECT_EQ(stored.value(u"qv.library_art_size_step_v5"_s).toInt(), 5);
  EXPECT_EQ(stored.value(u"qv.library_art_size_step_v3"_s).toInt(), 3);
}

TEST_F(Startup, AFailureInsideTheArtSizeLoadFailsItsStep) {
  schema = quorvellaSchema();
  fillSettingsServices();
  // The step before hands the art size a preferences source that fails.
  StartupSlot videoPosition = environment.hooks.settings[8];
  environment.hooks.settings[8] = [videoPosition](StartupContext& context) {
    // The real step is called first. A QCoro task begins running at the call, so this step has
    // used the working preferences up to its first suspension before they are replaced.
    QCoro::Task<> loading = videoPosition(context);
    // From here the next step to ask for preferences gets the failure. Swapped in any earlier, it
    // would hit the video position step and the summary would name the wrong label.
    context.preferences = []() -> QCoro::Task<SharedPreferences*> {
      throw StateError(u"preferences gone"_s);
      co_return nullptr;
    };
    return loading;
  };
  start();
  ASSERT_NE(failureScreen(), nullptr);
  EXPECT_EQ(failureScreen()->failure().summaryLine(),
            u"Failed during Library art size initialization: preferences gone"_s);
}

TEST_F(Startup, TheEmptyRootPageShowsTheDueUpdateDialogInTheUsersThemeAndFollowsItsChanges) {
  // The update check is shared by the whole process. It is reset here so an earlier test can't
  // have used up the check, and again at the end for the tests that follow.
  UpdateCheckController::resetForTesting();
  FakeDownloadSite site;
  // A version far above any real one, so the running build counts as outdated.
  site.publish(u"999.0.0"_s);
  EnvConfig addresses;
  addresses.downloadSiteUrl = site.baseUrl();
  addresses.webSiteUrl = u"https://quorvella.test"_s;
  environment.updateAddresses = addresses;
  dir.write(u"data/shared_preferences.json"_s, R"({"qv.theme_mode":"reverb"})");
  schema = quorvellaSchema();
  fillSettingsServices();
  ThemeModeController* theme = nullptr;
  // The engine factory slot runs after the settings steps and before the root view, so the theme
  // controller exists by now. The pointer is borrowed and doesn't keep the controller alive.
  environment.hooks.engineFactory = [&theme](StartupContext& context) {
    theme = context.displaySettings.theme.get();
    return done();
  };
  start();
  ASSERT_EQ(content()->objectName(), u"RootView"_s);
  ASSERT_NE(theme, nullptr);
  // Searches again at each call rather than keeping a pointer, as the dialog appears some time
  // after start() returns.
  const auto dialog = [this] { return content()->findChild<QvDialog*>(u"update-available-dialog"_s); };
  pumpUntil([&] { return dialog() != nullptr; });
  // The dialog has to sit inside the root page's navigator: that is how it takes its theme from
  // the page and not from a window of its own.
  EXPECT_TRUE(content()->findChild<Navigator*>()->isAncestorOf(dialog()));
  EXPECT_EQ(findThemeOf(dialog())->choice, AppThemeChoice::reverb);
  EXPECT_EQ(site.requestCount(), 1);

  // Changes the theme while the dialog is open. Both the page and the dialog must follow, so a
  // dialog that copied its theme on opening would fail here.
  runTask(theme->setTheme(AppThemeChoice::warmUp));
  EXPECT_EQ(findThemeOf(content())->choice, AppThemeChoice::warmUp);
  EXPECT_EQ(findThemeOf(dialog())->choice, AppThemeChoice::warmUp);
  UpdateCheckController::resetForTesting();
}

TEST_F(Startup, TheFilledArtCacheSlotLeavesTheCacheFolderInAFreshDataDirectory) {
  StartupSlots real;
  fillArtworkSlots(real);
  // Only this slot is real; the others stay recorders, so the folder checked below comes from this
  // step or from the sequence itself.
  environment.hooks.artCache = real.artCache;
  start();
  EXPECT_EQ(startup->state(), QuorvellaStartup::State::Running);
  EXPECT_TRUE(QFileInfo(dataDir + u"/art_cache"_s).isDir());
}

// Runs `slot`, then keeps what it left as the local audio player.
QCoro::Task<> keepingLocalAudioPlayer(StartupSlot slot, StartupContext& context,
                                      std::vector<std::shared_ptr<LocalAudioPlayerController>>& built) {
  // `slot` is a by-value parameter and lives in the coroutine's frame while the task runs.
  // `context` and `built` are references and must outlive the task.
  QCoro::Task<> running = slot(context);
  co_await std::move(running);
  // Read only after the step has finished, when the context holds its result. The shared pointer
  // keeps the controller alive for the checks that follow the start.
  built.push_back(context.localAudioPlayer);
}

TEST_F(Startup, TheLocalAudioPlayerStepBuildsOneControllerOverTheSettings) {
  StartupSlots real;
  fillPlayerSlots(real);
  std::vector<std::shared_ptr<LocalAudioPlayerController>> built;
  environment.hooks.localAudioPlayer = [this, slot = real.localAudioPlayer, &built](StartupContext& context) {
    // The recorder is replaced here, so the name is noted by hand to keep the order check below
    // possible.
    ran << u"local audio player"_s;
    return keepingLocalAudioPlayer(slot, context, built);
  };
  start();
  EXPECT_EQ(startup->state(), QuorvellaStartup::State::Running);
  ASSERT_EQ(built.size(), 1u);
  ASSERT_TRUE(built.front());
  EXPECT_FALSE(built.front()->hasTrackLoaded());
  EXPECT_EQ(ran.filter(u"local audio player"_s).size(), 1);
  const qsizetype at = ran.indexOf(u"local audio player"_s);
  // Takes the entry before and the entry after as well, which pins the step between its two
  // neighbours.
  EXPECT_EQ(ran.mid(at - 1, 3), (QStringList{u"remote erase handler"_s, u"local audio player"_s, u"engine factory"_s}));
}

TEST_F(Startup, AFailingStepNamesItsLabelAndUnguardedActionsSayStartup) {
  // Each case breaks one place and gives the exact summary. Failures in a labelled step read
  // "Failed during <label>", the others "Failed during startup". The art cache case also shows
  // that line breaks are folded: "cache\n  gone" becomes "cache gone". The telemetry slot throws
  // straight from the call instead of through a task, and ends in the same screen.
  struct Case {
    const char* name;
    std::function<void(Startup&)> given;
    QString summary;
  } cases[] = {
      // First: the cases share one data folder, and its database keeps the schema it was created with.
      {"a step among the filled settings steps",
       [](Startup& t) {
         t.schema = quorvellaSchema();
         t.fillSettingsServices();
         // Index 3 is the chord position in the label table. The real services before it run
         // first, so the failure comes in the midst of working steps.
         t.environment.hooks.settings[3] = [](StartupContext&) { return failing(u"no position"_s); };
       },
       u"Failed during Chord position initialization: no position"_s},
      {"a settings step",
       [](Startup& t) { t.environment.hooks.settings[4] = [](StartupContext&) { return failing(u"no shading"_s); }; },
       u"Failed during Chord shading initialization: no shading"_s},
      {"a band-state step",
       [](Startup& t) { t.environment.hooks.bandState[0] = [](StartupContext&) { return failing(u"bad band"_s); }; },
       u"Failed during Band state initialization: bad band"_s},
      {"the session purge",
       [](Startup& t) { t.environment.hooks.sessionPurge = [](StartupContext&) { return failing(u"purge"_s); }; },
       u"Failed during Fresh-container session purge: purge"_s},
      {"the window setup", [](Startup& t) { t.fakeWindow.failing = {u"show"_s}; },
       u"Failed during Desktop window setup: show failed"_s},
      {"the art cache, unguarded",
       [](Startup& t) { t.environment.hooks.artCache = [](StartupContext&) { return failing(u"cache\n  gone"_s); }; },
       u"Failed during startup: cache gone"_s},
      {"telemetry that cannot start",
       [](Startup& t) { t.environment.hooks.telemetry = [](StartupContext&) { throw StateError(u"no queue"_s); }; },
       u"Failed during startup: no queue"_s},
      {"the placement controller",
       [](Startup& t) {
         t.environment.hooks.placementController = [](StartupContext&) { return failing(u"no displays"_s); };
       },
       u"Failed during startup: no displays"_s},
      {"a builder slot outside a step",
       [](Startup& t) { t.environment.hooks.rootView = [](StartupContext&) { return failing(u"no root"_s); }; },
       u"Failed during startup: no root"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the case's change, which the new environment would otherwise wipe out.
    restart();
    c.given(*this);
    start();
    ASSERT_TRUE(failureScreen());
    EXPECT_EQ(failureScreen()->failure().summaryLine(), c.summary);
    // Holds for each case, also for those that fail before the database step, such as the art
    // cache: the path is known once the data directory is resolved.
    EXPECT_EQ(failureScreen()->failure().databasePath(), databaseFile());
    EXPECT_EQ(startup->state(), QuorvellaStartup::State::Failed);
    runTask(startup->attempt());  // settled: nothing more runs
    EXPECT_EQ(steps.count(u"shown: failure"_s), 1);
  }
}

TEST_F(Startup, ABusyDatabaseShowsTheAlreadyOpenScreenAtOnceAndTheNextRetryTheRootPage) {
  // The other process needs the folder in place before it can make or open a file there.
  ASSERT_TRUE(QDir().mkpath(dataDir));
  ChildProcess holder(testBinDir() + QStringLiteral("/qv_db_lock_tool"), {u"hold"_s, databaseFile()});
  holder.start();
  // Waits until the lock is really held. Otherwise the start below could open the database first
  // and never be busy.
  holder.waitForOutput(u"locked"_s);

  QElapsedTimer clock;
  clock.start();
  start();
  ASSERT_TRUE(alreadyOpenScreen()) << steps.join(u", "_s).toStdString();
  EXPECT_LT(clock.elapsed(), 5000 + 3000);  // the busy timeout, no added delay
  EXPECT_EQ(startup->state(), QuorvellaStartup::State::Busy);
  // The attempt's database is closed before the screen appears, so a retry begins with nothing
  // left open from the attempt before it.
  EXPECT_LT(steps.indexOf(u"worker ended"_s), steps.indexOf(u"shown: already open"_s));

  holder.stop();
  // Retries hang on the test's timers, so no real second passes. The lock is released first, and
  // this one tick brings the retry that succeeds.
  timers.advance(1000ms);
  pumpUntil([this] { return startup->state() == QuorvellaStartup::State::Running; }, 30s);
  EXPECT_EQ(content()->objectName(), u"RootView"_s);
  // Five more seconds of timer time: a retry still scheduled after success would show up as a
  // second "already open" entry or a changed screen.
  timers.advance(5000ms);
  drainEvents();
  EXPECT_EQ(steps.count(u"shown: already open"_s), 1);
  EXPECT_FALSE(alreadyOpenScreen());
}

TEST_F(Startup, AMigrationFailureIsShownAfterTheDatabaseClosed) {
  // Runs because the data folder holds no database yet, so the schema is created and not upgraded.
  schema.migration.onCreate = [](Migrator&) { throw FormatError(u"table songs has no column named artist"_s); };
  start();
  ASSERT_TRUE(failureScreen());
  EXPECT_EQ(failureScreen()->failure().summaryLine(),
            u"Failed during Database open/migration: table songs has no column named artist"_s);
  const qsizetype ended = steps.indexOf(u"worker ended"_s);
  // indexOf gives -1 for a missing entry, which would pass the comparison below, so the entry's
  // presence is required first.
  ASSERT_GE(ended, 0);
  EXPECT_LT(ended, steps.indexOf(u"shown: failure"_s));
}

TEST_F(Startup, HostilePreferencesStartWithTheDefaults) {
  const QString prefs = dataDir + u"/shared_preferences.json"_s;
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "a pipe" : "18,000 nested arrays");
    restart();
    // The folder is normally made during the sequence, but here the preferences have to be in it
    // beforehand.
    ASSERT_TRUE(QDir().mkpath(dataDir));
    if (pipe) {
      // Opened for reading, a pipe without a writer would block for good.
      ASSERT_EQ(::mkfifo(QFile::encodeName(prefs).constData(), 0600), 0);
    } else {
      dir.write(u"data/shared_preferences.json"_s,
                "{\"qv.theme_mode\":" + QByteArray(18000, '[') + QByteArray(18000, ']') + "}");
    }
    fillSettingsServices();
    bool loaded = false;
    environment.hooks.rootView = [&loaded](StartupContext& context) {
      // The theme controller must exist even though nothing usable was read; which defaults it
      // holds isn't compared here.
      loaded = context.displaySettings.theme != nullptr;
      return done();
    };
    start();
    EXPECT_EQ(startup->state(), QuorvellaStartup::State::Running);
    EXPECT_TRUE(loaded);
    // Clears the path for the next pass. If the pipe were still there, writing the nested arrays
    // would open it and wait for a reader.
    QFile::remove(prefs);
  }
}

TEST_F(Startup, ALibraryItRefusesEndsInTheFailureScreenAndStaysAsItWas) {
  // Returns nothing because the ASSERT macros inside need a void function.
  const auto write = [this](const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(dataDir));
    QFile f(databaseFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  const auto withSql = [this](const char* sql) {
    ASSERT_TRUE(QDir().mkpath(dataDir));
    // The connection goes out of scope when the lambda ends, before the caller goes on to shorten
    // the file or read its bytes.
    SqliteConnection raw;
    raw.open(databaseFile());
    raw.executeScript(QString::fromUtf8(sql));
  };
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* cause;
  };
  const Case cases[] = {
      {"no SQLite file", [&] { write(QByteArray(3000, '\x7f')); }, "is not a library of this program or is damaged"},
      {"cut off",
       [&] {
         withSql("CREATE TABLE songs (id TEXT)");
         // Fifty bytes is less than the 100-byte header of an SQLite file, so what is left can't
         // hold even one page. The message repeats the number.
         QFile(databaseFile()).resize(50);
       },
       "is damaged: it ends part way through a page (50 bytes"},
      {"another program's", [&] { withSql("CREATE TABLE invoices (id INTEGER)"); },
       "is not a library of this program: it holds the table \"invoices\""},
      {"a newer program's", [&] { withSql("CREATE TABLE x (id INTEGER); PRAGMA user_version = 99"); },
       "was written by a newer version of this program (library version 99; this version reads up to 24)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    // Removes the file of the case before, after restart() has let go of the last start-up.
    // Otherwise the SQL would run on an existing database, or the plain write would leave its
    // companion files behind.
    QDir(dataDir).removeRecursively();
    c.make();
    QFile before(databaseFile());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // Kept from before the start and compared byte for byte afterwards, so even a changed header
    // field would be noticed.
    const QByteArray bytes = before.readAll();
    before.close();
    start();
    ASSERT_TRUE(failureScreen());
    EXPECT_EQ(failureScreen()->failure().step(), u"Database open/migration"_s);
    const QString details = failureScreen()->failure().copyDetails();
    EXPECT_TRUE(details.contains(databaseFile() + u' ' + QString::fromUtf8(c.cause))) << details.toStdString();
    EXPECT_TRUE(details.contains(u"It was left unchanged."_s)) << details.toStdString();
    QFile after(databaseFile());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    // SQLite's journal, write-ahead log and shared-memory files. Their absence shows that the
    // refusal left nothing beside the library either.
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
      EXPECT_FALSE(QFileInfo::exists(databaseFile() + QLatin1String(companion))) << companion;
    }
    // The picture is written for one case only. The name is a char pointer, so it is wrapped to
    // compare the characters and not the addresses.
    if (std::string_view(c.name) == "another program's") {
      pumpUntil([this] { return failureScreen() && failureScreen()->isVisible(); });
      writeTestImage(window.grab().toImage(), u"startup", u"refused-library");
    }
  }
}

TEST_F(Startup, AnUnresolvablePathIsPrintedAndShownAsUndetermined) {
  dir.write(u"file"_s, "not a folder");
  // "file" is a regular file, so no folder can be made beneath it and the first step fails.
  dataDir = dir.file(u"file/data"_s);
  testing::internal::CaptureStderr();
  start();
  const QStringList log = lines(testing::internal::GetCapturedStderr());
  EXPECT_EQ(log.filter(u"Failed to resolve database path: "_s).size(), 1) << log.join(u'\n').toStdString();
  ASSERT_TRUE(failureScreen());
  EXPECT_EQ(failureScreen()->failure().step(), u"Data directory resolution"_s);
  // With no directory there is no database path either, so the screen gets a fixed phrase in its
  // place.
  EXPECT_EQ(failureScreen()->failure().databasePath(), u"(database path could not be determined)"_s);
}

TEST_F(Startup, AnExitDuringStartUpAbandonsItSilently) {
  struct Case {
    const char* name;
    std::function<void(Startup&)> given;
    QString line;
  } cases[] = {
      {"during the window setup",
       [](Startup& t) {
         // The exit begins inside the last window call. The window setup itself succeeds, so it is
         // left to a later exit check to stop the sequence.
         t.fakeWindow.onCall = [](const QString& call) {
           if (call == u"show"_s) setExitInFlight();
         };
       },
       u"exit: startup abandoned"_s},
      {"during the builder",
       [](Startup& t) {
         t.environment.hooks.deviceIdentity = [](StartupContext&) {
           // The step finishes normally after setting the flag. An exit check follows the device
           // identity directly, so the band service is not reached.
           setExitInFlight();
           return done();
         };
       },
       u"exit: startup abandoned"_s},
      {"a failure after exit began",
       [](Startup& t) {
         t.environment.hooks.settings[0] = [](StartupContext&) {
           // Exit first, then failure: the failure goes into the printed line, and no failure
           // screen is shown.
           setExitInFlight();
           return failing(u"theme store gone"_s);
         };
       },
       u"exit: startup abandoned after a failure: Failed during Theme initialization: theme store gone"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    c.given(*this);
    testing::internal::CaptureStderr();
    start();
    const QStringList exits = exitLines(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(exits.contains(c.line)) << exits.join(u'\n').toStdString();
    // The longer line for a failure contains the same words, so one match means that just one of
    // the two forms was printed, once.
    EXPECT_EQ(exits.filter(u"startup abandoned"_s).size(), 1);
    EXPECT_EQ(startup->state(), QuorvellaStartup::State::Abandoned);
    EXPECT_FALSE(content());
    // The presenter wasn't called at all, which is more than an empty window shows.
    EXPECT_TRUE(steps.filter(u"shown:"_s).isEmpty());
  }
}

TEST_F(Startup, AnEarlyWindowCloseEndsStartUpWithoutAFailureScreen) {
  auto release = std::make_shared<QPromise<void>>();
  // Holds the session purge open until finish(), which gives the test a fixed point inside the
  // sequence.
  release->start();
  QFuture<void> released = release->future();
  environment.hooks.sessionPurge = [released](StartupContext&) {
    // The future is passed as a parameter and not captured. Parameters are kept in the coroutine's
    // frame, while captures belong to the temporary lambda, which is gone by the time the task
    // resumes.
    return [](QFuture<void> f) -> QCoro::Task<> { co_await f; }(released);
  };
  startup = std::make_unique<QuorvellaStartup>(environment);
  testing::internal::CaptureStderr();
  // start() would wait for an outcome that can't come while the purge is held, so run() is begun
  // here and awaited further down.
  auto running = startup->run();
  pumpUntil([this] { return steps.contains(u"Fresh-container session purge"_s); }, 20s);
  fakeWindow.userCloses();
  // The window closes while the start-up is still waiting, so the teardown doesn't depend on the
  // sequence getting any further.
  pumpUntil([this] { return fakeWindow.closed; });
  // Lets the held step end. The sequence then finds the exit under way and gives up, which is why
  // its line comes last below.
  release->finish();
  runTask(std::move(running));
  const QStringList exits = withoutMilliseconds(exitLines(testing::internal::GetCapturedStderr()));
  // The whole list in order. The closing time varies from run to run, so it is replaced by N
  // before the comparison.
  EXPECT_EQ(exits, QStringList({u"exit: teardown started via early window close"_s, u"exit: database closed in N ms"_s,
                                u"exit: startup abandoned"_s}));
  EXPECT_FALSE(content());
  EXPECT_EQ(startup->state(), QuorvellaStartup::State::Abandoned);
}

TEST_F(Startup, ARetryWhileAnAttemptRunsOrAfterSettlingStartsNothing) {
  auto release = std::make_shared<QPromise<void>>();
  release->start();
  QFuture<void> released = release->future();
  int builds = 0;
  environment.hooks.snapshotService = [&builds, released](StartupContext&) {
    // Counts the calls of the slot: a second attempt that really ran would bring this to 2.
    ++builds;
    return [](QFuture<void> f) -> QCoro::Task<> { co_await f; }(released);
  };
  startup = std::make_unique<QuorvellaStartup>(environment);
  auto running = startup->run();
  pumpUntil([&builds] { return builds == 1; }, 20s);
  // Returns although the first attempt is still held, so the extra call neither waits for it nor
  // starts the sequence again.
  runTask(startup->attempt());
  EXPECT_EQ(builds, 1);
  release->finish();
  runTask(std::move(running));
  EXPECT_EQ(startup->state(), QuorvellaStartup::State::Running);
  // Once running, a further attempt is ignored as well, so a late retry can't build the program
  // twice.
  runTask(startup->attempt());
  EXPECT_EQ(builds, 1);
}

TEST_F(Startup, WithoutTheCloudItRunsSignedOutWithTheOfflineService) {
  // The first case has an empty cloud start, the second throws an ordinary error and the third the
  // stale-session error. Only the third gives the "started offline" form, whose message asks for a
  // restart; the other two say that sign-in is unavailable.
  struct Case {
    const char* name;
    CloudAuthStart cloudStart;
    QString printed;
    OfflineAuthService::Form form;
  } cases[] = {
      {"no cloud start in this build",
       {},
       u"Firebase unavailable - continuing signed out: "_s,
       OfflineAuthService::Form::Unavailable},
      {"the cloud start fails",
       [] {
         return []() -> QCoro::Task<std::shared_ptr<AuthService>> { throw StateError(u"network unreachable"_s); }();
       },
       u"Firebase unavailable - continuing signed out: network unreachable"_s, OfflineAuthService::Form::Unavailable},
      {"a stale session",
       [] {
         return []() -> QCoro::Task<std::shared_ptr<AuthService>> {
           throw WindowsStaleSessionOffline(u"Stored sign-in is stale and the token service is unreachable"_s);
         }();
       },
       u"Stored sign-in is stale and the token service is unreachable"_s, OfflineAuthService::Form::StartedOffline},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    environment.hooks.cloudAuthStart = c.cloudStart;
    testing::internal::CaptureStderr();
    start();
    const QStringList log = lines(testing::internal::GetCapturedStderr());
    // Matches part of a line, so the first case, which gives only the fixed opening words, accepts
    // any reason after them.
    EXPECT_EQ(log.filter(c.printed).size(), 1) << log.join(u'\n').toStdString();
    auto offline = std::dynamic_pointer_cast<OfflineAuthService>(startup->authService());
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->form(), c.form);
    EXPECT_EQ(offline->signInRefusal().message(),
              c.form == OfflineAuthService::Form::StartedOffline ? kStartedOfflineMessage : kUnavailableMessage);
    EXPECT_FALSE(offline->currentUser());
    EXPECT_FALSE(test::runTask(offline->getIdToken()));
    // None of these cases marks the cloud as started, and the "crash reporting" step that goes
    // with it is left out of the trace.
    EXPECT_FALSE(cloudAppStarted());
    EXPECT_FALSE(steps.contains(u"crash reporting"_s));
    EXPECT_EQ(startup->state(), QuorvellaStartup::State::Running);
  }
}

TEST_F(Startup, ALibraryThatCannotBeLockedStartsWithTheNoticeOnce) {
  // The file system has to be set up before its name is used to open the database.
  armUnlockableVfs();
  vfs = QString::fromLatin1(kUnlockableVfsName);
  start();
  auto* notice = qobject_cast<LockUnavailableNotice*>(content());
  ASSERT_TRUE(notice);
  // The notice wraps the root view as its child, so the program is fully there and only the
  // central widget differs from a normal start.
  EXPECT_EQ(notice->child()->objectName(), u"RootView"_s);
  // The message comes after start() has returned, so events are processed until there is one.
  pumpUntil([this] { return !messages.currentMessage().isEmpty(); });
  EXPECT_EQ(messages.currentMessage(),
            u"This library is on a drive that can't be locked, so keep only one Quorvella open on it."_s);
  // Four seconds of the test's timers end the message, and it isn't followed by another.
  timers.advance(4000ms);
  EXPECT_EQ(messages.currentMessage(), u""_s);
}
