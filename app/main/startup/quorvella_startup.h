#pragma once

#include "config/env_config.h"
#include "db/migration.h"
#include "main/exit/dock_exit_observer.h"
#include "main/exit/startup_close_coordinator.h"
#include "main/startup/startup_context.h"
#include "main/startup/startup_failure.h"
#include "main/startup/startup_slots.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace qv {

class AppExitRequests;
class AuthService;
class MessageBarHost;
class StartupPresenter;
class WindowController;
class WindowPlacement;

// The labels of the sequence's own guarded steps.
inline constexpr char16_t kDataDirectoryStep[] = u"Data directory resolution";
inline constexpr char16_t kPreferencesStorageStep[] = u"Device settings storage initialization";
inline constexpr char16_t kWindowSetupStep[] = u"Desktop window setup";
inline constexpr char16_t kDatabaseOpenStep[] = u"Database open/migration";
inline constexpr char16_t kSessionPurgeStep[] = u"Fresh-container session purge";

// What the sequence works with; everything not owned outlives the startup.
struct StartupEnvironment {
  WindowController* window = nullptr;
  StartupPresenter* presenter = nullptr;
  // Where the exit observer is registered; none in tests that do not need it.
  AppExitRequests* exitRequests = nullptr;
  // The window's message bar, for the lock notice.
  MessageBarHost* messages = nullptr;
  StartupSlots hooks;
  // The library database's schema, asked at every attempt.
  std::function<DatabaseSchema()> databaseSchema;
  // Told the name of every step as it begins: its label for a guarded step,
  // a short name for the others (tests follow the order with it).
  std::function<void(const QString& step)> trace;
  ExitLimits exitLimits;
  // Where the empty root page's update check asks and leads (download site,
  // web site); none: the build's environment.
  std::optional<EnvConfig> updateAddresses;
};

// Runs the builder once and yields the root view.
using BuildAction = std::function<QCoro::Task<std::unique_ptr<QWidget>>()>;

// The three stages of the sequence, each replaceable; an empty one is the
// sequence's own.
struct StartupStages {
  std::function<QCoro::Task<std::shared_ptr<AuthService>>()> initializeAuthAndStorage;
  std::function<QCoro::Task<std::shared_ptr<WindowPlacement>>()> initializeWindow;
  std::function<QCoro::Task<std::unique_ptr<QWidget>>(std::shared_ptr<AuthService>, std::shared_ptr<WindowPlacement>)>
      buildFromDatabase;
};

// The start-up sequence of the application module: builds every service
// once, in labelled and guarded steps, and decides what the window shows:
// the root view, the failure screen or the already-open screen.
//
// States:
//   Preparing (stages 1 and 2) ──▶ Attempting (the builder runs)
//   Preparing ──a failure──▶ Failed;  any state ──exit began──▶ Abandoned
//   Attempting ──built──▶ Running
//   Attempting ──busy database──▶ Busy ──a retry──▶ Attempting
//   Attempting ──any other failure──▶ Failed
// Running, Failed and Abandoned are final ("settled"): no attempt runs
// after them; an attempt asked for while one runs does nothing.
//
// Thread: the UI thread. One per process; it keeps what every attempt
// built for the life of the process.
class QuorvellaStartup {
 public:
  enum class State { Preparing, Attempting, Running, Failed, Busy, Abandoned };

  explicit QuorvellaStartup(StartupEnvironment environment);
  ~QuorvellaStartup();
  QuorvellaStartup(const QuorvellaStartup&) = delete;
  QuorvellaStartup& operator=(const QuorvellaStartup&) = delete;

  // The whole sequence: resolves the database path, prepares, and runs the
  // first attempt. Never fails.
  QCoro::Task<> run();
  // Runs the builder once more (the already-open screen's retries); does
  // nothing while one runs, once settled, once exit began, or before run()
  // prepared. Fails only when showing the outcome fails.
  QCoro::Task<> attempt();

  // Runs the first two stages and gives the action that runs the third.
  QCoro::Task<BuildAction> prepareQuorvellaApp(StartupStages stages = {});

  State state() const { return state_; }
  // The resolved database path, or "(database path could not be determined)".
  const QString& databasePath() const { return databasePath_; }
  StartupCloseCoordinator& startupClose() { return startupClose_; }
  // The started auth service; none before stage 1 started it.
  std::shared_ptr<AuthService> authService() const { return auth_; }

 private:
  QCoro::Task<std::shared_ptr<AuthService>> initializeAuthAndStorage();
  QCoro::Task<std::shared_ptr<WindowPlacement>> initializeWindow();
  QCoro::Task<std::unique_ptr<QWidget>> buildQuorvellaApp(std::shared_ptr<AuthService> auth,
                                                          std::shared_ptr<WindowPlacement> placement);
  QCoro::Task<std::unique_ptr<QWidget>> buildSteps(std::shared_ptr<StartupContext> context);
  // What the root view's update check runs over; none without settings.
  std::optional<RootViewUpdates> rootUpdates(const StartupContext& context) const;
  // The empty root page over the context's theme and settings, when no slot
  // built a root view, in the lock notice when the lock was unavailable.
  std::unique_ptr<QWidget> emptyRootPage(StartupContext& context) const;

  // The exit rule: once exit began, marks the start-up abandoned, logs why
  // and gives true; before that gives false.
  bool abandonedForExit(const std::exception_ptr& error);
  void settle(State state);
  void mark(const QString& step) const;
  StartupFailure withResolvedPath(const std::exception_ptr& error) const;

  StartupEnvironment env_;
  StartupCloseCoordinator startupClose_;
  std::shared_ptr<StartupContext> prepared_;
  std::vector<std::shared_ptr<StartupContext>> attempts_;
  std::shared_ptr<AuthService> auth_;
  BuildAction build_;
  QString databasePath_;
  State state_ = State::Preparing;
  bool inFlight_ = false;
  bool settled_ = false;
};

}  // namespace qv
