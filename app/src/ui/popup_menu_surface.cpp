/*
 * Tints and paints the rows of a pop-up menu, sizes and places the surface that holds them, and
 * moves the focus among them. Rows go in through addRow before placeAt, which measures them to
 * pick the width. After that the surface itself has the focus, and keys that a focused row leaves
 * unhandled reach it as the row's parent. The layout and rows_ hold the same rows in the same
 * order, so a focus step down is also a step down on screen.
 */
#include "ui/popup_menu_surface.h"

#include "ui/control_paint.h"
#include "ui/theme/app_theme.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace qv {
namespace {

constexpr qreal kPopupMenuHoverTint = 0.08;
constexpr qreal kPopupMenuFocusTint = 0.12;

}  // namespace

PopupMenuRow::PopupMenuRow(std::function<void()> choose, bool enabled, int height, QWidget* parent)
    : QWidget(parent), choose_(std::move(choose)), enabled_(enabled) {
  // Hover repaints the row as the pointer enters and leaves, which the underMouse test in
  // paintEvent needs.
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFixedHeight(height);
}

void PopupMenuRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = themeForPainting(this).scheme;
  if (enabled_ && (hasFocus() || underMouse())) {
    painter.fillRect(rect(), withAlpha(s.onSurface, hasFocus() ? kPopupMenuFocusTint : kPopupMenuHoverTint));
  }
  paintContent(painter, s);
}

void PopupMenuRow::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the row that was pressed, wherever the pointer is by then, so dragging
  // off the row before letting go chooses nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) choose();
}

PopupMenuSurface::PopupMenuSurface(QWidget* parent, PopupMenuMetrics metrics, std::function<void()> close)
    : QWidget(parent), metrics_(metrics), close_(std::move(close)), column_(new QVBoxLayout(this)) {
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(16);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, 90));
  setGraphicsEffect(shadow);
  column_->setContentsMargins(0, metrics.padY, 0, metrics.padY);
  column_->setSpacing(0);
}

void PopupMenuSurface::addRow(PopupMenuRow* row) {
  column_->addWidget(row);
  rows_.push_back(row);
}

void PopupMenuSurface::placeAt(QWidget* window, QPoint global) {
  // Measured once shown: only then do the rows have the fonts they paint with.
  show();
  int width = metrics_.minWidth;
  for (PopupMenuRow* row : rows_) width = std::max(width, row->wantedWidth());
  // The upper bounds win over minWidth: with maxWidth 280, a row that wants 300 gives 280, and a
  // 200-wide window with no margin gives 200.
  width = std::min({width, metrics_.maxWidth, std::max(0, window->width() - metrics_.windowMargin)});
  const int height = std::min(column_->sizeHint().height(), window->height());
  QPoint at = window->mapFromGlobal(global);
  at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - width)));
  // With y 500, height 200 and a 600-high window the menu opens at 300; a menu too tall for the
  // space above starts at 0.
  if (at.y() + height > window->height()) at.setY(std::max(0, at.y() - height));
  setGeometry(at.x(), at.y(), width, height);
  setFocus(Qt::PopupFocusReason);
}

void PopupMenuSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = themeForPainting(this).scheme;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), metrics_.radius, metrics_.radius);
  painter.fillPath(shape, orElse(s.surfaceContainer, s.surface));
}

void PopupMenuSurface::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      if (close_) close_();
      return;
    case Qt::Key_Up: moveFocus(-1); return;
    case Qt::Key_Down: moveFocus(1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      for (PopupMenuRow* row : rows_) {
        // Returns at once, so rows_ is not read again after a choice that may close the menu.
        if (row->hasFocus()) return row->choose();
      }
      return;
    default: event->accept();
  }
}

bool PopupMenuSurface::focusNextPrevChild(bool next) {
  moveFocus(next ? 1 : -1);
  // True tells Qt that the focus was handled, so Tab does not leave the menu.
  return true;
}

void PopupMenuSurface::moveFocus(int step) {
  std::vector<PopupMenuRow*> enabled;
  std::copy_if(rows_.begin(), rows_.end(), std::back_inserter(enabled), [](auto* r) { return r->enabledRow(); });
  if (enabled.empty()) return;
  const auto current = std::find_if(enabled.begin(), enabled.end(), [](auto* r) { return r->hasFocus(); });
  const int size = static_cast<int>(enabled.size());
  // With no row focused the start lies just outside the list. For three enabled rows Down goes
  // from -1 to 0, and Up from 3 to 2.
  const int at = current == enabled.end() ? (step > 0 ? -1 : size) : static_cast<int>(current - enabled.begin());
  // The remainder of a negative number is negative in C++, hence the added size: Up from row 0 of
  // three gives -1, then 2.
  enabled[static_cast<size_t>(((at + step) % size + size) % size)]->setFocus(Qt::TabFocusReason);
}

}  // namespace qv
