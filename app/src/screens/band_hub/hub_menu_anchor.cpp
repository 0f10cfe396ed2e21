/*
 * Turns a control's place into a menu position in three steps: map the control into its overlay,
 * derive an anchor line, then fit the menu's corner inside the overlay. The first two functions
 * are plain geometry; the others supply widgets and coordinates.
 */
#include "screens/band_hub/hub_menu_anchor.h"

#include "ui/foundation/navigator.h"

#include <QWidget>
#include <algorithm>

namespace qv::detail {

MenuAnchor menuAnchorBelow(const QRect& control, const QSize& overlay) {
  const int w = overlay.width();
  const int h = overlay.height();
  if (2 * control.height() >= h) return {QRect(QPoint(w / 2 - 120, h - 200), QPoint(w / 2 - 120, h - 100)), false};
  const QRect line(control.left(), control.bottom() + 1 + kMenuAnchorGap, control.width(), 0);
  // In an overlay 800 wide, a control from 600 to 700 has 100 free on its right and 600 on its
  // left, so the right edges align.
  const bool nearerRight = w - (control.right() + 1) < control.left();
  return {line, nearerRight};
}

QPoint menuPositionAt(const MenuAnchor& anchor, const QSize& menu, const QSize& overlay) {
  int x = anchor.alignRight ? anchor.line.left() + anchor.line.width() - menu.width() : anchor.line.left();
  int y = anchor.line.top();
  // The inner max keeps the upper bound from falling below 0 when the menu is wider than the
  // overlay, which clamp doesn't allow.
  x = std::clamp(x, 0, std::max(0, overlay.width() - menu.width()));
  if (y + menu.height() > overlay.height()) y = std::max(0, overlay.height() - menu.height());
  return {x, y};
}

QWidget* menuOverlayOf(QWidget* control) {
  if (Navigator* navigator = Navigator::of(control)) return navigator;
  return control->window();
}

MenuAnchor anchoredBelow(QWidget* control) {
  QWidget* overlay = menuOverlayOf(control);
  const QRect rect(control->mapTo(overlay, QPoint(0, 0)), control->size());
  return menuAnchorBelow(rect, overlay->size());
}

void placeMenuBelow(QWidget* menu, QWidget* control) {
  QWidget* overlay = menuOverlayOf(control);
  const QPoint at = menuPositionAt(anchoredBelow(control), menu->size(), overlay->size());
  QWidget* parent = menu->parentWidget();
  menu->move(parent ? parent->mapFrom(parent->window(), overlay->mapTo(overlay->window(), at)) : at);
}

}  // namespace qv::detail
