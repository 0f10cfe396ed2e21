/*
 * Opens the tag menu under its button, closes it, and keeps the controller informed of both.
 * Whether the menu is open is recorded in `close_`: it is set right after the pop-up opens and
 * emptied on closing, so a second open or close does nothing. The callback given to the pop-up
 * reports the closing and hands the focus back, while the destructor reports it by itself. The
 * suffix only places the button and an optional second one.
 */
#include "ui/tags/tag_filter_button.h"

#include "keyboard/action.h"
#include "keyboard/key_texts.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/chrome/top_nav_buttons.h"
#include "ui/control_paint.h"
#include "ui/foundation/scope.h"
#include "ui/lists/focus_node.h"
#include "ui/tags/tag_filter_controller.h"
#include "ui/tags/tag_filter_menu.h"
#include "ui/tags/tag_glyphs.h"
#include "ui/tags/tag_popup.h"
#include "ui/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr qreal kTagButtonGlyph = 18;
constexpr qreal kTagButtonHoverTint = 0.08;
constexpr int kTagMenuScreenMargin = 8;

}  // namespace

TagFilterButton::TagFilterButton(TagFilterController* controller, FocusNode* searchFocus, QWidget* parent)
    : QAbstractButton(parent), controller_(controller), searchFocus_(searchFocus) {
  setObjectName(u"tag-filter-button"_s);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(u"Filter by tag"_s);
  setShortcutTooltip(this, {u"Filter by tag"_s, primaryCombo(u"Shift+G"_s), true});
  glyph_ = new TagGlyphView(TagGlyph::tag, kTagButtonGlyph, std::nullopt, this);
  connect(this, &QAbstractButton::clicked, this,
          [this] { runGuarded(u"tag filter button"_s, [this] { toggleMenu(); }); });
  connect(controller, &TagFilterController::changed, this, &TagFilterButton::sync);
  controller->setMenuAnchor(this, [this] { openMenu(); });
  // Picks up a selection made before this button existed; it needs `glyph_`, so it follows the
  // glyph's creation.
  sync();
}

TagFilterButton::~TagFilterButton() {
  // The pop-up closes with its owner without calling back; the controller
  // still hears that the menu is gone.
  const bool wasOpen = static_cast<bool>(close_);
  close_ = nullptr;
  if (wasOpen && controller_) controller_->menuChanged(false);
}

QColor TagFilterButton::glyphColor() const {
  const ColorScheme& s = themeForPainting(const_cast<TagFilterButton*>(this)).scheme;
  return controller_ && !controller_->selected().isEmpty() ? s.primary : onSurfaceVariantOf(s);
}

void TagFilterButton::sync() {
  glyph_->setColor(glyphColor());
  update();
}

void TagFilterButton::toggleMenu() {
  if (close_) {
    closeMenu();
  } else {
    openMenu();
  }
}

void TagFilterButton::openMenu() {
  if (close_ || !controller_ || controller_->isDisposed()) return;
  QWidget* window = this->window();
  TagPopup popup = openTagPopup(this, [this] {
    // Emptied first, so that the button already counts as closed when the controller and the focus
    // node react.
    close_ = nullptr;
    if (controller_) controller_->menuChanged(false);
    if (searchFocus_) searchFocus_->requestFocus();
  });
  close_ = popup.close;
  auto* menu = new TagFilterMenu(
      controller_, [this] { closeMenu(); }, popup.barrier);
  const QPoint corner = mapTo(window, QPoint(0, height()));
  const int left = std::max(0, corner.x() - kTagMenuShiftLeft);
  const int top = corner.y() + kTagMenuShiftDown;
  // The menu may reach down to 8 px above the window's bottom but keeps at least one row. In a
  // window 600 high with the menu's top at 100, that leaves 600 - 100 - 8 = 492; a longer menu is
  // limited to that height.
  const int room = std::max(kTagMenuRowHeight, window->height() - top - kTagMenuScreenMargin);
  menu->setGeometry(left, top, kTagMenuWidth, std::min(menu->contentHeight(), room));
  menu->show();
  menu_ = menu;
  // Reported last, so that anyone reacting to it finds the menu placed and menu() set.
  controller_->menuChanged(true);
}

void TagFilterButton::closeMenu() {
  // The function is moved out of `close_` before it runs: the pop-up's callback assigns null to
  // `close_`, which would otherwise destroy the function during its own call, and a nested
  // closeMenu finds nothing to do.
  if (close_) std::exchange(close_, nullptr)();
}

void TagFilterButton::paintEvent(QPaintEvent*) {
  if (!underMouse() && !hasFocus()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kTopNavIconButtonStyle.highlightRadius, kTopNavIconButtonStyle.highlightRadius);
  painter.fillPath(shape, withAlpha(glyphColor(), kTagButtonHoverTint));
}

bool TagFilterButton::event(QEvent* event) {
  if (event->type() == QEvent::Resize) {
    glyph_->move((width() - glyph_->width()) / 2, (height() - glyph_->height()) / 2);
  }
  // A scope change can bring another theme, and the glyph keeps the colour it was given, so it is
  // set again here.
  if (event->type() == ScopeChangeEvent::type()) sync();
  return QAbstractButton::event(event);
}

TagFilterSuffix::TagFilterSuffix(TagFilterController* controller, FocusNode* searchFocus, QWidget* extra,
                                 QWidget* parent)
    : QWidget(parent), button_(new TagFilterButton(controller, searchFocus, this)), extra_(extra) {
  setObjectName(u"tag-filter-suffix"_s);
  // Changing the parent hides a widget in Qt; resizeEvent shows it again once there is room.
  if (extra_) extra_->setParent(this);
}

QSize TagFilterSuffix::sizeHint() const { return {kTagButtonWidth * (extra_ ? 2 : 1), kTagButtonHeight}; }

// Slots are filled from the right, so the tag button keeps its place at the right edge. At a width
// of 60 it stands at x = 30 with the extra one at 0; at 59 it stands at 29 and the extra one is
// hidden.
void TagFilterSuffix::resizeEvent(QResizeEvent*) {
  const bool showExtra = extra_ && width() >= 2 * kTagButtonWidth;
  int x = width() - kTagButtonWidth;
  button_->setGeometry(x, (height() - kTagButtonHeight) / 2, kTagButtonWidth, kTagButtonHeight);
  if (extra_) {
    extra_->setVisible(showExtra);
    x -= kTagButtonWidth;
    if (showExtra) extra_->setGeometry(x, (height() - kTagButtonHeight) / 2, kTagButtonWidth, kTagButtonHeight);
  }
}

}  // namespace qv
