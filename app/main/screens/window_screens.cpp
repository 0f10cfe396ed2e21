/*
 * Swaps the main window's content between the start-up screens and the root view. New content goes
 * through replaceContent(), which retires the old central widget, puts the new one in and then
 * points the overlay layer at it.
 */
#include "main/screens/window_screens.h"

#include "main/screens/already_open_screen.h"
#include "main/screens/startup_failure_screen.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/widgets/message_bar_host.h"

#include <QMainWindow>

namespace qv {

WindowScreens::WindowScreens(QMainWindow* window, MessageBarHost* messages, OneShotTimers& timers,
                             std::function<void()> quit, Attach attach)
    : window_(window), messages_(messages), timers_(timers), quit_(std::move(quit)), attach_(std::move(attach)) {}

void WindowScreens::replaceContent(QWidget* next) {
  if (!window_) {
    // With the window gone nothing would take ownership of the new content, so it is deleted here.
    delete next;
    return;
  }
  if (QWidget* old = window_->takeCentralWidget()) {
    old->hide();
    // Without a parent, an already-open screen's isShown() is false at once, ahead of the deferred
    // deletion.
    old->setParent(nullptr);
    old->deleteLater();
  }
  if (attach_) {
    attach_(next);
  } else {
    window_->setCentralWidget(next);
  }
  // The message bar and tooltips read the scopes of the new content.
  OverlayLayer::of(window_).setContent(next);
}

void WindowScreens::showStartupScreen(QWidget* screen) {
  replaceContent(screen);
  if (window_) window_->setWindowTitle(QStringLiteral("Quorvella"));
}

void WindowScreens::showRootView(std::unique_ptr<QWidget> root) {
  // The application's frame names the window (the empty root page names none).
  if (window_ && !root->windowTitle().isEmpty()) window_->setWindowTitle(root->windowTitle());
  replaceContent(root.release());
}

void WindowScreens::showFailure(const StartupFailure& failure) {
  showStartupScreen(new StartupFailureApp(failure, messages_));
}

void WindowScreens::showAlreadyOpen(const QString& databasePath, StartupAttempt attempt) {
  // The new attempt is dropped here; the screen that stays goes on with the one it was built with.
  if (window_ && qobject_cast<AlreadyOpenApp*>(window_->centralWidget())) return;
  showStartupScreen(new AlreadyOpenApp(databasePath, std::move(attempt), timers_, quit_));
}

}  // namespace qv
