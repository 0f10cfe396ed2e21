#pragma once

// Where the hub's menus open (the sign-in popover, the upgrade chooser):
// below the control that opened them, or, when that control is the whole
// hub (a keyboard command), near the bottom centre of the window.
//
// Thread: the UI thread.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace qv::detail {

inline constexpr int kMenuAnchorGap = 4;

// The line a menu opens from, in the overlay's coordinates.
struct MenuAnchor {
  QRect line;
  // The menu's right edge meets the line's (a control nearer the right).
  bool alignRight = false;
  friend bool operator==(const MenuAnchor&, const MenuAnchor&) = default;
};

// A control at least half as tall as the overlay: the vertical line at
// W/2 - 120 from H - 200 to H - 100; else the line 4 below the control, as
// wide as it. Pure.
MenuAnchor menuAnchorBelow(const QRect& control, const QSize& overlay);
// The top-left corner of a menu of `menu` size at `anchor`: moved up and
// left as far as it needs to fit. Pure.
QPoint menuPositionAt(const MenuAnchor& anchor, const QSize& menu, const QSize& overlay);

// The overlay a menu opens over: the navigator above `control`, else its
// window.
QWidget* menuOverlayOf(QWidget* control);
// menuAnchorBelow for `control` in its overlay.
MenuAnchor anchoredBelow(QWidget* control);
// Places `menu` (a child of the barrier over the window) at the anchor of
// `control`.
void placeMenuBelow(QWidget* menu, QWidget* control);

}  // namespace qv::detail
