/*
 * Drives one top-level widget through coroutines and turns the widget's Qt events into listener
 * calls. Every task goes through window() first, so a destroyed widget surfaces as a StateError
 * when the task is awaited. Events come the other way, through the event filter installed in the
 * constructor. preventClose_ joins the two paths: setPreventClose() writes it and the filter reads
 * it at each close, whether the user or close() asked for it.
 */
#include "main/platform/widget_window_controller.h"

#include "core/errors.h"

#include <qcoro/qcorotimer.h>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace qv {

WidgetWindowController::WidgetWindowController(QWidget* window) : window_(window) {
  if (window) window->installEventFilter(this);
}

// The QPointer turns null when the widget is destroyed, so this throws where a raw pointer would
// dangle. Call it again after a suspension rather than keeping the reference.
QWidget& WidgetWindowController::window() const {
  if (!window_) throw StateError(QStringLiteral("The window is gone"));
  return *window_;
}

bool WidgetWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Close:
      if (!preventClose_) break;
      // Ignoring the event keeps the window open, and returning true keeps the widget's own close
      // handling from seeing it.
      event->ignore();
      notifyClose();
      return true;
    case QEvent::WindowStateChange:
      // The event carries only the old state; the new one is read from the widget, which has
      // already changed.
      tellStateChange(static_cast<QWindowStateChangeEvent*>(event)->oldState(), window_->windowState());
      break;
    case QEvent::Move: notify(&WindowListener::onWindowMoved); break;
    case QEvent::Resize: notify(&WindowListener::onWindowResized); break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

// Compares the two flags separately, as Qt may change several at once. Going from maximised to
// maximised plus full screen reports only onWindowEnterFullScreen; a plain minimise reports
// nothing.
void WidgetWindowController::tellStateChange(Qt::WindowStates before, Qt::WindowStates now) {
  const auto changed = [&](Qt::WindowState state) { return before.testFlag(state) != now.testFlag(state); };
  if (changed(Qt::WindowMaximized)) {
    notify(now.testFlag(Qt::WindowMaximized) ? &WindowListener::onWindowMaximize : &WindowListener::onWindowUnmaximize);
  }
  if (changed(Qt::WindowFullScreen)) {
    notify(now.testFlag(Qt::WindowFullScreen) ? &WindowListener::onWindowEnterFullScreen
                                              : &WindowListener::onWindowLeaveFullScreen);
  }
}

QCoro::Task<> WidgetWindowController::ensureInitialized() {
  window();
  co_return;
}

QCoro::Task<> WidgetWindowController::waitUntilReadyToShow() {
  window();
  co_return;
}

QCoro::Task<> WidgetWindowController::setMinimumSize(QSize size) {
  window().setMinimumSize(size);
  co_return;
}

QCoro::Task<> WidgetWindowController::hideTitleBar() {
  QWidget& w = window();
  // A window that was still hidden stays hidden, leaving the first show to the caller.
  const bool wasVisible = w.isVisible();
  // Changing the flags hides the window; show() puts it back.
  w.setWindowFlag(Qt::FramelessWindowHint, true);
  if (wasVisible) w.show();
  co_return;
}

QCoro::Task<> WidgetWindowController::setPreventClose(bool prevent) {
  // Fails before the flag changes when the window is gone.
  window();
  preventClose_ = prevent;
  co_return;
}

QCoro::Task<> WidgetWindowController::close() {
  // Reports a missing window before the wait; the second window() call is needed because the
  // widget may be destroyed during it.
  window();
  // Qt swallows a close asked for while the window still handles a close
  // event (a release that completes within the held close's own listener
  // call), so the close waits for the next turn of the loop.
  auto turning = QCoro::sleepFor(std::chrono::milliseconds(0));
  co_await turning;
  window().close();
}

QCoro::Task<> WidgetWindowController::show() {
  QWidget& w = window();
  // A window maximised while hidden comes up maximised in its first frame.
  if (w.windowState() & Qt::WindowMaximized) {
    w.showMaximized();
  } else {
    w.show();
  }
  co_return;
}

QCoro::Task<bool> WidgetWindowController::isMinimized() { co_return window().isMinimized(); }

QCoro::Task<> WidgetWindowController::restore() {
  QWidget& w = window();
  // Clears only the minimised flag, so a window minimised while maximised comes back maximised.
  w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
  co_return;
}

QCoro::Task<> WidgetWindowController::focus() {
  QWidget& w = window();
  // Raising only changes the stacking order; activating is what asks for the keyboard focus.
  w.raise();
  w.activateWindow();
  co_return;
}

QCoro::Task<QRectF> WidgetWindowController::bounds() { co_return QRectF(window().geometry()); }

QCoro::Task<> WidgetWindowController::setBounds(QRectF bounds) {
  // Rounds to whole pixels, so an x of 10.6 becomes 11 and bounds() may not read back what was
  // set.
  window().setGeometry(bounds.toRect());
  co_return;
}

// State changes leave a hidden window hidden: the host shows it in the state
// it was given.
QCoro::Task<> WidgetWindowController::maximize() {
  QWidget& w = window();
  w.setWindowState(w.windowState() | Qt::WindowMaximized);
  co_return;
}

QCoro::Task<> WidgetWindowController::unmaximize() {
  QWidget& w = window();
  w.setWindowState(w.windowState() & ~Qt::WindowMaximized);
  co_return;
}

QCoro::Task<bool> WidgetWindowController::isMaximized() { co_return window().isMaximized(); }

QCoro::Task<> WidgetWindowController::minimize() {
  QWidget& w = window();
  w.setWindowState(w.windowState() | Qt::WindowMinimized);
  co_return;
}

QCoro::Task<bool> WidgetWindowController::isFullScreen() { co_return window().isFullScreen(); }

QCoro::Task<> WidgetWindowController::setFullScreen(bool fullScreen) {
  QWidget& w = window();
  // The other flags are kept: a maximised window that enters and leaves full screen ends up
  // maximised again.
  w.setWindowState(fullScreen ? w.windowState() | Qt::WindowFullScreen : w.windowState() & ~Qt::WindowFullScreen);
  co_return;
}

QCoro::Task<> WidgetWindowController::startDragging() {
  QWidget& w = window();
  // A platform without system moves (offscreen) leaves the window where it is.
  if (!w.isFullScreen() && w.windowHandle()) w.windowHandle()->startSystemMove();
  co_return;
}

bool WidgetWindowController::positionsWindows() const {
  // Wayland gives clients no say in where their top-level windows sit. The prefix test also
  // matches plugin names such as wayland-egl.
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QCoro::Task<> WidgetWindowController::startResizing(Qt::Edges edges) {
  QWidget& w = window();
  // A full-screen or maximised window has no free edge to drag, and windowHandle() is null until
  // the native window exists.
  if (!w.isFullScreen() && !w.isMaximized() && w.windowHandle()) w.windowHandle()->startSystemResize(edges);
  co_return;
}

}  // namespace qv
