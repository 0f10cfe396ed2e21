#pragma once

#include "keyboard/one_shot_timers.h"
#include "main/screens/startup_presenter.h"

#include <QPointer>
#include <functional>

class QMainWindow;

namespace qv {

class MessageBarHost;

// Shows the start-up screens and the root view as the content of the main
// window, replacing what was there (the replaced screen is deleted on the
// next turn, so a coroutine of it may still look at its guard).
//
// Thread: the UI thread.
class WindowScreens final : public StartupPresenter {
 public:
  // Puts a screen into the window as its content (empty: the window's own
  // setCentralWidget).
  using Attach = std::function<void(QWidget* content)>;

  // `window`, `messages` and `timers` are not owned and outlive this.
  // `quit` is the already-open screen's "Quit" (empty: end the process).
  WindowScreens(QMainWindow* window, MessageBarHost* messages, OneShotTimers& timers = systemTimers(),
                std::function<void()> quit = {}, Attach attach = {});

  void showRootView(std::unique_ptr<QWidget> root) override;
  void showFailure(const StartupFailure& failure) override;
  void showAlreadyOpen(const QString& databasePath, StartupAttempt attempt) override;

  MessageBarHost* messages() const { return messages_; }

 private:
  void replaceContent(QWidget* next);
  // A screen that brings its own frame, titled "Quorvella".
  void showStartupScreen(QWidget* screen);

  QPointer<QMainWindow> window_;
  MessageBarHost* messages_;
  OneShotTimers& timers_;
  std::function<void()> quit_;
  Attach attach_;
};

}  // namespace qv
