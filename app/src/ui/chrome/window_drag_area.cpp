/*
 * Turns mouse input on the empty bar into window moves and maximise toggles. A left press stores
 * its position, and a move past the system's drag distance uses it up and asks the controller to
 * start dragging.
 */
#include "ui/chrome/window_drag_area.h"

#include "ui/window/app_window.h"
#include "ui/window/window_actions.h"
#include "ui/window/window_controller.h"

#include <QApplication>
#include <QMouseEvent>

namespace qv {

WindowDragArea::WindowDragArea(QWidget* parent) : QWidget(parent) {}

void WindowDragArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
  event->accept();
}

void WindowDragArea::mouseMoveEvent(QMouseEvent* event) {
  if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared first, so one press asks for at most one drag.
  pressedAt_.reset();
  // Asked while the button is still down: the system takes the drag from here.
  actOnAppWindow(QStringLiteral("Window drag"), [](WindowController& window) -> QCoro::Task<> {
    const bool fullScreen = co_await window.isFullScreen();
    if (!fullScreen) co_await window.startDragging();
  });
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent*) { pressedAt_.reset(); }

void WindowDragArea::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Movement after the double click must not start a drag from an old press.
  pressedAt_.reset();
  actOnAppWindow(QStringLiteral("Maximize / restore"), [](WindowController& window) { return toggleMaximize(window); });
}

}  // namespace qv
