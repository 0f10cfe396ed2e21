#pragma once

#include "core/shared_result.h"
#include "main/exit/docked_player.h"
#include "main/platform/app_exit_requests.h"
#include "main/platform/widget_window_controller.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qv {

// The time limits of the teardown stages.
struct ExitLimits {
  std::chrono::milliseconds quiesce{2000};
  std::chrono::milliseconds docks{2000};
  std::chrono::milliseconds lastWrites{2000};
  std::chrono::milliseconds databaseClose{10000};
};

// An asynchronous action of the teardown; empty means there is none.
using ExitAction = std::function<QCoro::Task<>()>;

// What the observer works with, all given by the start-up builder.
struct ExitCollaborators {
  // Stopped at exit, all at once (YouTube, then Spotify).
  std::vector<std::shared_ptr<DockedPlayer>> players;
  // The last writes (the launch guard settling its marker).
  ExitAction lastWrites;
  ExitAction closeDatabase;
  // Stops the active band's cloud work; empty when the cloud app did not start.
  ExitAction quiesce;
  // The unsaved-changes question: true to leave, false to stay; empty
  // leaves at once (no screen has anything to keep).
  std::function<QCoro::Task<bool>()> confirmLeave;
  // Whether a native file dialog is open; empty: never.
  std::function<bool()> fileDialogOpen;
  WindowController* window = nullptr;  // not owned; outlives the observer
  ExitLimits limits;
};

// Decides a window close and an app-exit request once start-up is done, and
// runs the teardown exactly once, whoever asks first; every later caller
// joins the same teardown. Every step writes one "exit: " line. The
// teardown never ends the process: the host does when its loop returns.
//
// States:
//   Idle ──close or exit request──▶ Asking ──stay──▶ Idle
//                                     └──leave──▶ TearingDown
//   TearingDown ──window close──▶ Released (close released, window closed)
//   TearingDown ──exit request──▶ AnsweredExit (the event loop ends)
// A close while Asking is ignored; an exit request while Asking answers
// "cancel"; an exit request once TearingDown waits for the same teardown
// without asking. After one "leave" nothing asks again.
//
// Thread: the UI thread.
class DockExitObserver final : public QObject, public WindowListener, public AppExitObserver {
  Q_OBJECT
 public:
  explicit DockExitObserver(ExitCollaborators collaborators, QObject* parent = nullptr);

  // A held window close, passed on by the start-up close coordinator.
  void onWindowClose() override;
  QCoro::Task<AppExitResponse> didRequestAppExit() override;

  // Set at hand-over when the start-up coordinator holds the window's close.
  void markCloseHeld() { closeHeld_ = true; }

  // Closes the database within `limit`, logging how it went; does nothing
  // without a close action. Never fails.
  static QCoro::Task<> closeDatabaseForExit(ExitAction close, std::chrono::milliseconds limit);
  // Releases the held close and closes the window, logging failures.
  static QCoro::Task<> releaseHeldWindow(WindowController* window);
  // Writes one exit line (the text after "exit: ") to standard error at once.
  static void logExitLine(const QString& line);

  // The one teardown of this observer, started on first call.
  QCoro::Task<> tearDownOnce(QString reason);

 private:
  friend QCoro::Task<bool> askMayExit(DockExitObserver* self);
  friend QCoro::Task<> confirmThenCloseWindow(DockExitObserver* self);
  friend QCoro::Task<> runTearDown(DockExitObserver* self, QString reason);

  QCoro::Task<> revealWindow();

  ExitCollaborators c_;
  bool asking_ = false;
  bool confirmed_ = false;
  bool closeHeld_ = false;
  bool closing_ = false;
  SharedResult<void> teardown_;
};

}  // namespace qv
