/*
 * Keeps the listener list and drives a top-level widget through coroutines that finish without
 * suspending. A close reaches the widget as a Qt event, which the filter either lets through or,
 * while preventClose_ is set, swallows and reports through notifyClose(). Each task checks
 * window() first, so a destroyed widget surfaces as a StateError when the task is awaited.
 */
#include "main/platform/window_controller.h"

#include "core/errors.h"

#include <QCloseEvent>
#include <QWidget>
#include <algorithm>

namespace qv {

void WindowController::addListener(WindowListener* listener) {
  // Adding a listener twice keeps one entry, so it is told once and a single removal is enough.
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void WindowController::removeListener(WindowListener* listener) { std::erase(listeners_, listener); }

void WindowController::notifyClose() {
  // A copy: a listener may add or remove listeners while it is told.
  const auto listeners = listeners_;
  for (WindowListener* listener : listeners) {
    // A listener removed by an earlier one may already be destroyed, so its pointer must not be
    // used. With A and B listed, A removing B means B is skipped; a C that A adds is first told at
    // the next close.
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) listener->onWindowClose();
  }
}

WidgetWindowController::WidgetWindowController(QWidget* window) : window_(window) {
  if (window) window->installEventFilter(this);
}

QWidget& WidgetWindowController::window() const {
  if (!window_) throw StateError(QStringLiteral("The window is gone"));
  return *window_;
}

bool WidgetWindowController::eventFilter(QObject* watched, QEvent* event) {
  // Only a held close is stopped here; other events pass on to the widget untouched.
  if (watched == window_ && event->type() == QEvent::Close && preventClose_) {
    event->ignore();
    notifyClose();
    return true;
  }
  return QObject::eventFilter(watched, event);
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
  const bool wasVisible = w.isVisible();
  // Changing the flags hides the window; show() puts it back.
  w.setWindowFlag(Qt::FramelessWindowHint, true);
  if (wasVisible) w.show();
  co_return;
}

QCoro::Task<> WidgetWindowController::setPreventClose(bool prevent) {
  window();
  preventClose_ = prevent;
  co_return;
}

QCoro::Task<> WidgetWindowController::close() {
  // The close event is delivered within this call, so while closes are held the listeners are told
  // before the task completes.
  window().close();
  co_return;
}

QCoro::Task<> WidgetWindowController::show() {
  window().show();
  co_return;
}

QCoro::Task<bool> WidgetWindowController::isMinimized() { co_return window().isMinimized(); }

QCoro::Task<> WidgetWindowController::restore() {
  QWidget& w = window();
  w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
  co_return;
}

QCoro::Task<> WidgetWindowController::focus() {
  QWidget& w = window();
  w.raise();
  w.activateWindow();
  co_return;
}

}  // namespace qv
