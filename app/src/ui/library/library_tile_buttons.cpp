/*
 * Makes the menu and icon buttons of library tiles and rows. A click on either kind of menu button
 * runs openMenu, which asks for its entries anew and passes them to openMenuBelow; that shows the
 * popup and keeps the button pressed until the popup reports that it closed. The tile's button
 * gets its entries from a function in its inputs, the row's button from the virtual entries() of
 * its subclass.
 */
#include "ui/library/library_tile_buttons.h"

#include "keyboard/key_texts.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/control_paint.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"

#include <QPainter>
#include <QPointer>
#include <QRect>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr int kTileMenuButtonSide = 44;
constexpr qreal kTileMenuIconSize = 26;
constexpr qreal kTileMenuCircleAlpha = 0.45;
constexpr qreal kTileIconButtonIconSize = 15;
constexpr QSize kTileIconButtonMinSize{24, 22};
constexpr int kRowOverflowSide = 44;
constexpr qreal kRowOverflowIconSize = 20;

// A pop-up menu button opens its menu at its own bottom-left corner.
QWidget* openMenuBelow(QAbstractButton* button, std::vector<LibraryMenuEntry> entries) {
  QWidget* surface = nullptr;
  // Without entries nothing opens, and the button must not be left pressed, so this comes before
  // setDown.
  if (entries.empty()) return surface;
  button->setDown(true);
  // The button can be destroyed while its menu is open; the guard is then null, and the closing
  // callback leaves it alone.
  QPointer<QAbstractButton> guard(button);
  surface = showLibraryPopupMenu(button, button->mapToGlobal(QPoint(0, button->height())), std::move(entries), [guard] {
    if (guard) guard->setDown(false);
  });
  return surface;
}

IconView* centredIcon(QWidget* parent, ViewIcon icon, qreal size, std::optional<QColor> color) {
  auto* view = new IconView(icon, size, color, parent);
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  const int side = static_cast<int>(size);
  // Placed once from the parent's current size, so the parent needs its final size before this
  // call. An icon of 26 in a button of 44 starts at 9.
  view->setGeometry((parent->width() - side) / 2, (parent->height() - side) / 2, side, side);
  return view;
}

}  // namespace

void showLibraryTileActionMenu(QWidget* context, QPoint global, std::vector<LibraryMenuEntry> entries,
                               std::function<void()> onClosed) {
  // `onClosed` also runs when no menu opened, so a caller can rely on it to end what it began. It
  // is passed as a copy, not moved, because it is needed again here.
  if (!showLibraryPopupMenu(context, global, std::move(entries), onClosed) && onClosed) onClosed();
}

LibraryTileMenuButton::LibraryTileMenuButton(LibraryTileMenuButtonInputs inputs, QWidget* parent)
    : QAbstractButton(parent), inputs_(std::move(inputs)) {
  setObjectName(inputs_.key.isEmpty() ? u"library-tile-menu"_s : inputs_.key);
  setFixedSize(kTileMenuButtonSide, kTileMenuButtonSide);
  setCursor(Qt::PointingHandCursor);
  // A click on the button leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  centredIcon(this, ViewIcon::moreVert, kTileMenuIconSize, QColor(Qt::white));
  new KeyboardHintsBuilder(this, [this](bool) {
    // Only the tooltip carries the key hint; the accessible name stays the bare label.
    setToolTip(withKeyHint(inputs_.label, inputs_.keysLabel));
    setAccessibleName(inputs_.label);
  });
  connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

QWidget* LibraryTileMenuButton::openMenu() {
  // Calling an empty std::function throws, so a missing builder counts as no entries.
  return openMenuBelow(this, inputs_.itemBuilder ? inputs_.itemBuilder() : std::vector<LibraryMenuEntry>{});
}

QSize LibraryTileMenuButton::sizeHint() const { return {kTileMenuButtonSide, kTileMenuButtonSide}; }

void LibraryTileMenuButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The circle is darker under the pointer and while pressed, which includes the time the menu is
  // open.
  painter.setBrush(QColor::fromRgbF(0, 0, 0, isDown() || underMouse() ? 0.6 : kTileMenuCircleAlpha));
  // A circle of 30 around the icon of 26, so it starts at 7 in the button of 44.
  const qreal side = kTileMenuIconSize + 4;
  painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

IconButton* libraryTileIconButton(ViewIcon icon, const QString& tooltip, const QString& keysLabel,
                                  std::function<void()> action, QWidget* parent) {
  auto* button = new IconButton(icon, kTileIconButtonIconSize, 0, std::nullopt, parent);
  button->setMinimumSize(kTileIconButtonMinSize);
  button->setAccessibleName(tooltip);
  setShortcutTooltip(button, ShortcutTooltipSpec{.message = tooltip, .shortcut = keysLabel});
  // The button is the connection's context, so the connection and the action it holds end with the
  // button.
  QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
    if (action) action();
  });
  return button;
}

RowOverflowMenuButtonBase::RowOverflowMenuButtonBase(const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent) {
  setObjectName(u"row-overflow-menu"_s);
  setFixedSize(kRowOverflowSide, kRowOverflowSide);
  setCursor(Qt::PointingHandCursor);
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  centredIcon(this, ViewIcon::moreVert, kRowOverflowIconSize, std::nullopt);
  // entries() is pure virtual here and is first called on a click, when the subclass is fully
  // built; calling it from this constructor would not reach the subclass.
  connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

QSize RowOverflowMenuButtonBase::sizeHint() const { return {kRowOverflowSide, kRowOverflowSide}; }

QWidget* RowOverflowMenuButtonBase::openMenu() { return openMenuBelow(this, entries()); }

void RowOverflowMenuButtonBase::paintEvent(QPaintEvent*) {
  // At rest only the icon shows. The faint disc appears on hover and stays while the menu holds
  // the button down.
  if (!underMouse() && !isDown()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(themeForPainting(this).scheme.onSurface, 0.08));
  // Inset by 2 on each side, which gives a disc of 40 in the button of 44.
  painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
}

}  // namespace qv
