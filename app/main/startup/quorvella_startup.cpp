/*
 * Drives start-up from the database path to the first page in the window. run() resolves the path,
 * prepares storage, the auth service and the window once, and keeps a build action that attempt()
 * can run again while the database is busy. Every attempt fills a new StartupContext, through
 * which the steps pass their results on, so their order matters. Failures travel up as exceptions
 * to run() or attempt(), which first ask whether an exit began and only then choose a screen.
 */
#include "main/startup/quorvella_startup.h"

#include "analytics/crash_reporting.h"
#include "analytics/reports_preference.h"
#include "auth/auth_service.h"
#include "auth/cloud_app_started.h"
#include "core/background_task.h"
#include "core/build_env.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "core/first_value.h"
#include "core/last_writes.h"
#include "core/log.h"
#include "db/app_database.h"
#include "db/exit_guard.h"
#include "db/sqlite_errors.h"
#include "main/platform/app_exit_requests.h"
#include "main/platform/widget_window_controller.h"
#include "main/process_objects.h"
#include "main/root_view.h"
#include "main/screens/lock_unavailable_notice.h"
#include "main/screens/startup_presenter.h"
#include "main/startup/database_checks.h"
#include "main/startup/shell_slots.h"
#include "main/startup/start_auth_service.h"
#include "main/startup/startup_step.h"
#include "repositories/drift_repositories.h"
#include "settings/shared_preferences.h"
#include "ui/players/docked_video_switch.h"
#include "ui/window/window_placement.h"

#include <QWidget>

// Throughout: a task is made in one statement and awaited in the next
// (docs/coroutines.md).

namespace qv {
namespace {

// The screens' pending writes (runLastWrites), then the start-up's own
// last writes.
QCoro::Task<> lastWritesThen(ExitAction then) {
  co_await runLastWrites();
  if (then) co_await then();
}

QString text(const char16_t* s) { return QStringView(s).toString(); }

// Both parameters are taken by value, so the coroutine's frame keeps the slot and the context
// alive while the slot's task is suspended. An empty slot does nothing.
QCoro::Task<> runSlot(StartupSlot slot, std::shared_ptr<StartupContext> context) {
  if (slot) co_await slot(*context);
}

using StepAction = std::function<QCoro::Task<>()>;

StepAction slotAction(StartupSlot slot, std::shared_ptr<StartupContext> context) {
  return [slot, context] { return slot ? runSlot(slot, context) : completedTask(); };
}

// Turns every failure into a placeholder text, so run() can await it outside its try block and the
// sequence goes on without a known path.
QCoro::Task<QString> resolveDatabasePathSafely() {
  std::exception_ptr failure;
  try {
    QString path = co_await AppDatabase::databasePath();
    co_return path;
  } catch (...) {
    failure = std::current_exception();
  }
  debugLog(QStringLiteral("Failed to resolve database path: ") + describeException(failure));
  if (const QString stack = stackTextOf(failure); !stack.isEmpty()) debugLog(stack);
  co_return text(kUndeterminedDatabasePath);
}

// The close listener is added before it is armed, and the minimum size, title bar and placement
// are dealt with before show(), so they are in place when the window appears. A null placement
// only skips the restoring.
QCoro::Task<> setUpWindow(WindowController* window, StartupCloseCoordinator* close,
                          std::shared_ptr<WindowPlacement> placement) {
  co_await window->ensureInitialized();
  window->addListener(close);
  co_await close->arm();
  co_await window->waitUntilReadyToShow();
  co_await window->setMinimumSize(QSize(320, 240));
  co_await window->hideTitleBar();
  if (placement) co_await placement->restoreBeforeShow();
  co_await window->show();
}

// The user's theme once "Theme initialization" loaded it.

QCoro::Task<> closeDatabase(std::shared_ptr<AppDatabase> database) { co_await database->close(); }

// The action holds a shared pointer, so the database object lives for as long as someone may still
// ask to close it.
ExitAction closeOf(std::shared_ptr<AppDatabase> database) {
  return [database] { return closeDatabase(database); };
}

// The first list of bands opens the database and runs its migrations. When
// it fails, the database is closed (its close then reports the same failure,
// already known) before the failure goes on.
QCoro::Task<> openDatabase(std::shared_ptr<StartupContext> context) {
  // C++ allows no co_await inside a catch handler, so the exception is kept here and the close is
  // awaited after the handler has ended.
  std::exception_ptr failure;
  try {
    co_await firstValueOf(context->repositories->bands().watchAll());
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  try {
    co_await context->database->close();
  } catch (...) {
  }
  std::rethrow_exception(failure);
}

}  // namespace

// startupClose_ is built from env_, which works because env_ is declared before it in the class.
// env_.window must not be null.
QuorvellaStartup::QuorvellaStartup(StartupEnvironment environment)
    : env_(std::move(environment)),
      startupClose_(*env_.window, env_.exitLimits.databaseClose),
      prepared_(std::make_shared<StartupContext>()),
      databasePath_(text(kUndeterminedDatabasePath)) {}

// Takes back the raw pointers lent to the window and the exit requests while the objects behind
// them still exist. Retries can leave several contexts, so the loop goes through them all.
QuorvellaStartup::~QuorvellaStartup() {
  if (env_.exitRequests) env_.exitRequests->setObserver(nullptr);
  env_.window->removeListener(&startupClose_);
  for (const auto& context : attempts_) {
    if (context->placement) env_.window->removeListener(context->placement.get());
  }
}

void QuorvellaStartup::mark(const QString& step) const {
  if (env_.trace) env_.trace(step);
}

// Nothing sets settled_ back to false, which is what makes a settled state final: attempt()
// returns at its guard from then on.
void QuorvellaStartup::settle(State state) {
  settled_ = true;
  state_ = state;
}

// The error may be null, because attempt() asks after a successful build too. When an exit began
// meanwhile, the built page is then dropped without being shown.
bool QuorvellaStartup::abandonedForExit(const std::exception_ptr& error) {
  if (!isExitInFlight()) return false;
  settle(State::Abandoned);
  std::exception_ptr cause = error;
  QString summary;
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const StartupFailure& failure) {
      // The wrapped cause is taken out so that the test below judges the original exception and
      // not its StartupFailure wrapper.
      cause = failure.cause();
      summary = failure.summaryLine();
    } catch (...) {
      summary = describeException(error);
    }
  }
  // A stop that the exit itself brought about gets the plain line only. A settings step that
  // failed for a reason of its own while the exit began is logged with its summary.
  if (cause && !holds<StartupStoppedByExit>(cause) && !isClosedByExitError(cause)) {
    exitLog(QStringLiteral("startup abandoned after a failure: ") + summary);
  } else {
    exitLog(QStringLiteral("startup abandoned"));
  }
  return true;
}

// Rethrows to find the type, so the error must not be null. A StartupFailure keeps its step and
// gets the resolved path in place of the one it carried; anything else is wrapped under the
// unlabelled step.
StartupFailure QuorvellaStartup::withResolvedPath(const std::exception_ptr& error) const {
  try {
    std::rethrow_exception(error);
  } catch (const StartupFailure& failure) {
    return failure.withDatabasePath(databasePath_);
  } catch (...) {
    return StartupFailure::from(databasePath_, error, stackTextOf(error), text(kUnlabelledStartupStep));
  }
}

QCoro::Task<> QuorvellaStartup::run() {
  // Resolved ahead of the stages, so that a failure in either of them can already be shown with
  // the path.
  QCoro::Task<QString> resolving = resolveDatabasePathSafely();
  databasePath_ = co_await std::move(resolving);
  std::exception_ptr failure;
  try {
    QCoro::Task<BuildAction> preparing = prepareQuorvellaApp();
    build_ = co_await std::move(preparing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (abandonedForExit(failure)) co_return;
    // Final: build_ is still empty here and the state is settled, so a failed preparation cannot
    // be retried through attempt().
    settle(State::Failed);
    env_.presenter->showFailure(withResolvedPath(failure));
    co_return;
  }
  QCoro::Task<> first = attempt();
  co_await std::move(first);
}

QCoro::Task<> QuorvellaStartup::attempt() {
  // No suspension lies between this test and setting inFlight_, so on the UI thread two calls
  // cannot both get past it. An empty build_ means that run() has not finished preparing.
  if (inFlight_ || settled_ || !build_ || isExitInFlight()) co_return;
  inFlight_ = true;
  state_ = State::Attempting;
  // Cleared however the attempt ends, a failure to show its outcome included.
  struct InFlight {
    bool& flag;
    ~InFlight() { flag = false; }
  } clearInFlight{inFlight_};

  std::unique_ptr<QWidget> root;
  std::exception_ptr failure;
  try {
    QCoro::Task<std::unique_ptr<QWidget>> building = build_();
    root = co_await std::move(building);
  } catch (...) {
    failure = std::current_exception();
  }
  // Comes before both outcomes, so that neither a page nor a failure screen is shown once an exit
  // began.
  if (abandonedForExit(failure)) co_return;
  if (!failure) {
    settle(State::Running);
    env_.presenter->showRootView(std::move(root));
    debugLog(QStringLiteral("startup: running"));
    co_return;
  }
  const StartupFailure shown = withResolvedPath(failure);
  // Only a busy database in the open step can be retried. The same SQLite error in a later step,
  // such as the session purge, ends in Failed.
  if (holds<StartupFailure>(failure) && shown.step() == text(kDatabaseOpenStep) && isSqliteBusy(shown.cause())) {
    // Not settled, so a retry passes the guard once clearInFlight has reset the flag. The retry
    // action holds this, so the startup must outlive the screen that calls it.
    state_ = State::Busy;
    env_.presenter->showAlreadyOpen(databasePath_, [this] { return attempt(); });
    co_return;
  }
  settle(State::Failed);
  env_.presenter->showFailure(shown);
}

// Empty stages are filled with the sequence's own, then the first two run strictly one after the
// other. An exception from either leaves no build action behind.
QCoro::Task<BuildAction> QuorvellaStartup::prepareQuorvellaApp(StartupStages stages) {
  if (!stages.initializeAuthAndStorage) stages.initializeAuthAndStorage = [this] { return initializeAuthAndStorage(); };
  if (!stages.initializeWindow) stages.initializeWindow = [this] { return initializeWindow(); };
  if (!stages.buildFromDatabase) {
    stages.buildFromDatabase = [this](std::shared_ptr<AuthService> auth, std::shared_ptr<WindowPlacement> placement) {
      return buildQuorvellaApp(std::move(auth), std::move(placement));
    };
  }
  QCoro::Task<std::shared_ptr<AuthService>> authorising = stages.initializeAuthAndStorage();
  std::shared_ptr<AuthService> auth = co_await std::move(authorising);
  QCoro::Task<std::shared_ptr<WindowPlacement>> windowing = stages.initializeWindow();
  std::shared_ptr<WindowPlacement> placement = co_await std::move(windowing);
  auto build = stages.buildFromDatabase;
  // The action keeps copies of the auth service and the placement, so a retry builds again with
  // the same two objects and repeats neither of the first stages.
  co_return BuildAction([build, auth, placement] { return build(auth, placement); });
}

QCoro::Task<std::shared_ptr<AuthService>> QuorvellaStartup::initializeAuthAndStorage() {
  const auto context = prepared_;
  const StartupSlots& hooks = env_.hooks;

  // The directory comes first because the preferences storage in the next step is configured with
  // it.
  mark(text(kDataDirectoryStep));
  QCoro::Task<QString> resolving =
      startupStep<QString>(text(kDataDirectoryStep), [] { return AppDatabase::dataDirectory(); });
  context->dataDirectory = co_await std::move(resolving);

  mark(text(kPreferencesStorageStep));
  const QString directory = context->dataDirectory;
  QCoro::Task<> configuring = startupStep<void>(text(kPreferencesStorageStep),
                                                [directory] { return configureSharedPreferencesStorage(directory); });
  co_await std::move(configuring);

  mark(QStringLiteral("reports load"));
  // Must be loaded before the crash reporting choice further down, which reads its value.
  QCoro::Task<> loading = processReportsPreference().load();
  co_await std::move(loading);

  mark(QStringLiteral("review count"));
  QCoro::Task<> counting = runSlot(hooks.reviewCount, context);
  co_await std::move(counting);

  mark(QStringLiteral("art cache"));
  QCoro::Task<> caching = runSlot(hooks.artCache, context);
  co_await std::move(caching);

  mark(QStringLiteral("auth start"));
  QCoro::Task<std::shared_ptr<AuthService>> starting = startAuthService(hooks.cloudAuthStart);
  auth_ = co_await std::move(starting);
  context->auth = auth_;

  // Without a started cloud app neither call is made. With one, the user's preference either
  // starts crash reporting or turns it off explicitly.
  if (cloudAppStarted()) {
    mark(QStringLiteral("crash reporting"));
    if (processReportsPreference().value()) {
      initCrashReporting();
    } else {
      setCrashReportingEnabled(false);
    }
  }
  mark(QStringLiteral("telemetry"));
  // Telemetry and diagnostics are plain calls that are not awaited. They come after context->auth
  // is set, so both can read it.
  if (hooks.telemetry) hooks.telemetry(*context);
  mark(QStringLiteral("diagnostics"));
  if (hooks.diagnostics) hooks.diagnostics(*context);
  // A copy, not the member: docs/coroutines.md.
  std::shared_ptr<AuthService> started = auth_;
  co_return started;
}

// The placement slot runs before the window step because that step restores what the slot left in
// context->placement. The slot may leave it empty.
QCoro::Task<std::shared_ptr<WindowPlacement>> QuorvellaStartup::initializeWindow() {
  const auto context = prepared_;
  mark(QStringLiteral("placement controller"));
  QCoro::Task<> placing = runSlot(env_.hooks.placementController, context);
  co_await std::move(placing);

  mark(text(kWindowSetupStep));
  WindowController* window = env_.window;
  StartupCloseCoordinator* close = &startupClose_;
  std::shared_ptr<WindowPlacement> placement = context->placement;
  QCoro::Task<> settingUp = startupStep<void>(
      text(kWindowSetupStep), [window, close, placement] { return setUpWindow(window, close, placement); });
  co_await std::move(settingUp);
  co_return placement;
}

// Given addresses supply both the manifest and the download page. Without them only the download
// page is filled, from the build's environment, and the manifest stays at its default.
std::optional<RootViewUpdates> QuorvellaStartup::rootUpdates(const StartupContext& context) const {
  if (!context.settingsRepository) return std::nullopt;
  RootViewUpdates updates{.settings = context.settingsRepository, .manifest = {}, .downloadPage = {}};
  if (env_.updateAddresses) {
    updates.manifest = ManifestClient{.manifestUrl = updateManifestUrlFor(*env_.updateAddresses)};
    updates.downloadPage = downloadPageUrlFor(*env_.updateAddresses);
  } else {
    // The web address holds no key, so the placeholder check is not asked.
    updates.downloadPage = downloadPageUrlFor(EnvConfig::addressesOf(buildEnv()));
  }
  return updates;
}

std::unique_ptr<QWidget> QuorvellaStartup::emptyRootPage(StartupContext& context) const {
  std::unique_ptr<QWidget> page = std::make_unique<RootView>(&context.displaySettings, &appNavigatorKey(),
                                                             context.rootUpdates, context.settingsRepository);
  if (!context.lockUnavailable) return page;
  return std::make_unique<LockUnavailableNotice>(page.release(), env_.messages);
}

QCoro::Task<std::unique_ptr<QWidget>> QuorvellaStartup::buildQuorvellaApp(std::shared_ptr<AuthService> auth,
                                                                          std::shared_ptr<WindowPlacement> placement) {
  // A retry starts from a new context and so never meets the half-filled one of a failed attempt.
  // Only the data directory, the auth service and the placement carry over.
  auto context = std::make_shared<StartupContext>();
  context->dataDirectory = prepared_->dataDirectory;
  context->auth = std::move(auth);
  context->placement = std::move(placement);
  attempts_.push_back(context);  // a failed attempt leaves its objects behind

  std::exception_ptr failure;
  try {
    QCoro::Task<std::unique_ptr<QWidget>> building = buildSteps(context);
    std::unique_ptr<QWidget> root = co_await std::move(building);
    co_return root;
  } catch (...) {
    failure = std::current_exception();
  }
  // A labelled failure goes on unchanged, since attempt() reads its step to recognise a busy
  // database. The unknown path given to the others is replaced later by withResolvedPath().
  if (holds<StartupFailure>(failure)) std::rethrow_exception(failure);
  throw StartupFailure::from(text(kUnknownDatabasePath), failure, stackTextOf(failure), text(kUnlabelledStartupStep));
}

QCoro::Task<std::unique_ptr<QWidget>> QuorvellaStartup::buildSteps(std::shared_ptr<StartupContext> context) {
  const StartupSlots& hooks = env_.hooks;
  // A failure in a guarded step carries that step's label, while one in an unguarded step goes up
  // as it is and gets the unlabelled step in buildQuorvellaApp().
  auto guarded = [this, &context](const char16_t* label, const StartupSlot& slot) {
    mark(text(label));
    return startupStep<void>(text(label), slotAction(slot, context));
  };
  auto unguarded = [this, &context](const QString& name, const StartupSlot& slot) {
    mark(name);
    return runSlot(slot, context);
  };
  // An exit can begin while a step is suspended, so the sequence asks again between groups of
  // steps and does not start further services for a process that is leaving.
  auto checkExit = [this] {
    mark(QStringLiteral("exit check"));
    stopStartupIfExiting();
  };

  mark(QStringLiteral("document-store choice"));
  context->cloud = usesGrpcFirestore(*context->auth);

  mark(QStringLiteral("repositories"));
  context->database = std::shared_ptr<AppDatabase>(AppDatabase::connect(env_.databaseSchema()));
  // Set before the database is first used, so the close coordinator has a way to close it during
  // the steps that follow. Each attempt passes the action for its own database.
  startupClose_.setDatabaseClose(closeOf(context->database));
  context->repositories = std::make_shared<DriftRepositories>(*context->database);
  // Shares ownership of the whole repositories object while pointing at its settings member, so a
  // holder of the settings keeps all the repositories alive.
  context->settingsRepository =
      std::shared_ptr<const SettingsRepository>(context->repositories, &context->repositories->settings());
  QCoro::Task<> snapshot = runSlot(hooks.snapshotService, context);
  co_await std::move(snapshot);

  mark(text(kDatabaseOpenStep));
  QCoro::Task<> opening = startupStep<void>(text(kDatabaseOpenStep), [context] { return openDatabase(context); });
  co_await std::move(opening);

  mark(QStringLiteral("lock check"));
  QCoro::Task<bool> lockCheck = databaseLockUnavailable(*context->database);
  context->lockUnavailable = co_await std::move(lockCheck);
  checkExit();

  QCoro::Task<> purge = guarded(kSessionPurgeStep, hooks.sessionPurge);
  co_await std::move(purge);
  QCoro::Task<> identity = unguarded(QStringLiteral("identity and sync controllers"), hooks.identityAndSync);
  co_await std::move(identity);
  // Labels and slots are matched by index, so both arrays must keep the same order and length.
  // With one shifted, a failure would be reported under another setting's name. The band state
  // loop below works the same way.
  for (size_t i = 0; i < kSettingsStepLabels.size(); ++i) {
    QCoro::Task<> setting = guarded(kSettingsStepLabels[i], hooks.settings[i]);
    co_await std::move(setting);
  }
  mark(QStringLiteral("docked-video switch"));
  context->dockedVideoHidden = std::make_shared<DockedVideoSwitch>();
  for (size_t i = 0; i < kBandStateStepLabels.size(); ++i) {
    QCoro::Task<> bandState = guarded(kBandStateStepLabels[i], hooks.bandState[i]);
    co_await std::move(bandState);
  }
  QCoro::Task<> device = unguarded(QStringLiteral("device identity"), hooks.deviceIdentity);
  co_await std::move(device);
  checkExit();

  QCoro::Task<> services = unguarded(QStringLiteral("band service and players"), hooks.bandServiceAndPlayers);
  co_await std::move(services);
  // The placement was restored in the window stage, but it listens to the window only from here
  // on. The destructor removes it again.
  if (context->placement) env_.window->addListener(context->placement.get());
  checkExit();

  mark(QStringLiteral("exit observer"));
  // Players, last writes and the quiesce action are copied out of the context now, so the slots
  // that set them must have run already. The quiesce action is passed on only for a cloud run.
  ExitCollaborators exit;
  exit.players = context->players;
  exit.lastWrites = [then = context->lastWrites] { return lastWritesThen(then); };
  exit.closeDatabase = closeOf(context->database);
  if (context->cloud) exit.quiesce = context->quiesce;
  exit.confirmLeave = hooks.confirmExitWithUnsavedChanges;
  exit.fileDialogOpen = hooks.fileDialogOpen;
  exit.window = env_.window;
  exit.limits = env_.exitLimits;
  context->exitObserver = std::make_shared<DockExitObserver>(std::move(exit));
  // Both registrations take a raw pointer. The context owns the observer, and attempts_ keeps the
  // context until the startup is destroyed.
  if (env_.exitRequests) env_.exitRequests->setObserver(context->exitObserver.get());
  startupClose_.handOver(context->exitObserver.get());

  // For the root view.
  context->messages = env_.messages;
  // Has to be set before the root view slot runs, which reads it from the context.
  context->rootUpdates = rootUpdates(*context);
  // Run in the order listed. The root view comes last because it takes up what earlier slots left,
  // such as the local audio player and the engine factory.
  const std::pair<const char*, const StartupSlot*> rest[] = {
      {"backup store", &hooks.backupStore},
      {"band logos", &hooks.bandLogos},
      {"song artwork", &hooks.songArtwork},
      {"cloud backup", &hooks.cloudBackup},
      {"auth listeners", &hooks.authListeners},
      {"launch guard passes", &hooks.launchGuardPasses},
      {"terms acceptance", &hooks.termsAcceptance},
      {"art cache sweep", &hooks.artCacheSweep},
      {"band-hub opener", &hooks.bandHubOpener},
      {"remote erase handler", &hooks.remoteEraseHandler},
      {"local audio player", &hooks.localAudioPlayer},
      {"engine factory", &hooks.engineFactory},
      {"root view", &hooks.rootView},
  };
  for (const auto& [name, slot] : rest) {
    QCoro::Task<> service = unguarded(QString::fromLatin1(name), *slot);
    co_await std::move(service);
  }
  // A filled root view places the lock notice itself, under the user's theme.
  std::unique_ptr<QWidget> root = context->rootView ? std::move(context->rootView) : emptyRootPage(*context);
  // attempt() shows the page only after this task returns, so the work is scheduled ahead of the
  // first frame.
  scheduleAfterRootFirstFrame(root.get(), *context);
  co_return root;
}

}  // namespace qv
