/*
 * Makes the border of a frameless window resize it, using event filters on two objects. The filter
 * on the widget only watches for events after which its native window may differ, and moves the
 * second filter there. That one sees mouse events before the widgets do: moves set the cursor, and
 * a left press on an edge starts the resize. Both use the same hit test, so cursor and press
 * agree.
 */
#include "ui/chrome/window_resize_edges.h"

#include "core/background_task.h"
#include "ui/window/window_controller.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace qv {
namespace {

// Expects at least one edge; top-left and bottom-right share the falling diagonal, the other two
// corners the rising one.
Qt::CursorShape cursorOf(Qt::Edges edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
    return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

}  // namespace

WindowResizeEdges::WindowResizeEdges(QWidget* window, WindowController& controller)
    : QObject(window), window_(window), controller_(controller) {
  window->installEventFilter(this);
  followHandle();
}

Qt::Edges WindowResizeEdges::edgesAt(QPoint pos, QSize size) {
  const int x = pos.x();
  const int y = pos.y();
  const int w = size.width();
  const int h = size.height();
  if (x < 0 || y < 0 || x >= w || y >= h) return {};
  const bool left = x < kBorder;
  const bool right = x >= w - kBorder;
  const bool top = y < kBorder;
  const bool bottom = y >= h - kBorder;
  Qt::Edges edges;
  // The corner reach is longer than the border is deep: at (3, 10) in an 800 × 600 window the left
  // edge also takes the top, at (3, 100) it stands alone.
  if (left || right) {
    edges |= left ? Qt::LeftEdge : Qt::RightEdge;
    if (y < kCorner) edges |= Qt::TopEdge;
    if (y >= h - kCorner) edges |= Qt::BottomEdge;
  }
  if (top || bottom) {
    edges |= top ? Qt::TopEdge : Qt::BottomEdge;
    if (x < kCorner) edges |= Qt::LeftEdge;
    if (x >= w - kCorner) edges |= Qt::RightEdge;
  }
  return edges;
}

bool WindowResizeEdges::active() const {
  return window_->windowFlags().testFlag(Qt::FramelessWindowHint) &&
         !(window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

void WindowResizeEdges::followHandle() {
  QWindow* handle = window_->windowHandle();
  // Several events can report the same handle; returning here keeps the cursor flag intact.
  if (handle == handle_) return;
  if (handle_) handle_->removeEventFilter(this);
  handle_ = handle;
  // The flag describes the former handle's cursor, not the new one's.
  showsResizeCursor_ = false;
  if (handle_) handle_->installEventFilter(this);
}

void WindowResizeEdges::pointAt(Qt::Edges edges, QPoint pos) {
  if (!handle_) return;
  if (edges) {
    handle_->setCursor(cursorOf(edges));
    showsResizeCursor_ = true;
    return;
  }
  // Restores only after a resize cursor was set, so other cursor changes are left alone.
  if (!showsResizeCursor_) return;
  showsResizeCursor_ = false;
  // A widget's cursor() is its own or its nearest ancestor's.
  const QWidget* under = window_->childAt(pos);
  handle_->setCursor((under ? under : window_)->cursor());
}

bool WindowResizeEdges::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::WinIdChange:
      case QEvent::PlatformSurface: followHandle(); break;
      default: break;
    }
    return false;
  }
  if (watched != handle_) return false;
  switch (event->type()) {
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // With a button held, a drag begun inside a view keeps its moves even across the border.
      if (mouse->buttons() != Qt::NoButton) return false;
      const QPoint pos = mouse->position().toPoint();
      const Qt::Edges edges = active() ? edgesAt(pos, window_->size()) : Qt::Edges{};
      pointAt(edges, pos);
      // The view under a handle keeps its own hover state meanwhile.
      return bool(edges);
    }
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !active()) return false;
      const Qt::Edges edges = edgesAt(mouse->position().toPoint(), window_->size());
      if (!edges) return false;
      runDetached(QStringLiteral("Window resize"), controller_.startResizing(edges));
      return true;
    }
    case QEvent::Leave:
      // No child lies at (-1, -1), so the window's own cursor comes back.
      if (showsResizeCursor_) pointAt({}, QPoint(-1, -1));
      return false;
    default: return false;
  }
}

}  // namespace qv
