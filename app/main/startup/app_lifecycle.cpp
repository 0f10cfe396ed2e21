/*
 * Derives one of three states from the window and the application, and emits stateChanged only
 * when the result differs from the last one. The application's signal and the window's events,
 * seen through an event filter, both lead to update().
 */
#include "main/startup/app_lifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace qv {

AppLifecycle::AppLifecycle(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
  state_ = current();
  if (window) window->installEventFilter(this);
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { update(); });
}

AppLifecycleState AppLifecycle::current() const {
  // A hidden or minimized window wins even while the application is active; without a window only
  // the application's state counts.
  if (window_ && (!window_->isVisible() || window_->isMinimized())) return AppLifecycleState::hidden;
  return QGuiApplication::applicationState() == Qt::ApplicationActive ? AppLifecycleState::resumed
                                                                      : AppLifecycleState::inactive;
}

void AppLifecycle::update() {
  const AppLifecycleState now = current();
  if (now == state_) return;
  state_ = now;
  Q_EMIT stateChanged(now);
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide: update(); break;
    default: break;
  }
  // The events are only observed, so they go on to the window.
  return QObject::eventFilter(watched, event);
}

}  // namespace qv
