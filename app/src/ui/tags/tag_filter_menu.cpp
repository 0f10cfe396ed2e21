/*
 * Draws the tag menu as hand-painted rows inside a scroll area and keeps them in step with the
 * controller. sync is the centre: it runs once in the constructor and again on `changed`, builds
 * new row widgets when the list of keys differs, and otherwise just refills the fields of the
 * existing ones. Activating a row calls the controller, whose signal comes back into sync, so a
 * row doesn't set its own check mark. keys_ and rows_ run in parallel, index for index, and the
 * divider is painted by the menu itself, beneath the scroll area.
 */
#include "ui/tags/tag_filter_menu.h"

#include "keyboard/action.h"
#include "ui/control_paint.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/lists/focus_node.h"
#include "ui/tag_dot.h"
#include "ui/tags/tag_filter_controller.h"
#include "ui/tags/tag_glyphs.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace tag_menu_detail {
namespace {

constexpr int kTagMenuPadY = 8;
constexpr int kTagMenuDividerHeight = 16;
constexpr int kTagMenuPadX = 12;
constexpr int kTagMenuDot = 8;
constexpr int kTagMenuLeadGap = 12;
constexpr int kTagMenuCountSlot = 36;
constexpr int kTagMenuCheckSlot = 24;
constexpr int kTagMenuGlyph = 18;
constexpr qreal kTagMenuCountSize = 12;
constexpr qreal kTagMenuDimmed = 0.38;
constexpr qreal kTagMenuRadius = 4;
constexpr qreal kTagMenuHoverTint = 0.08;
constexpr qreal kTagMenuFocusTint = 0.12;

}  // namespace

// One row: focusable, activated by a click, Enter or Space.
class TagMenuRow : public QWidget {
 public:
  TagMenuRow(QWidget* parent, std::function<void()> activate) : QWidget(parent), activate_(std::move(activate)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
  }

  // A key row's state, or the clear row's (no dot, no count).
  QString label;
  int color = 0;
  bool hasDot = false;
  int count = 0;
  bool showCount = false;
  bool checked = false;
  bool dimmed = false;
  bool enabledRow = true;
  // The glyphs are children of the row and go with it; a key row has `check`, the clear row
  // `leadIcon`, and the other stays null.
  IconView* leadIcon = nullptr;
  TagGlyphView* check = nullptr;

  // The fields are plain data, so whoever changes them has to call this for the focus policy,
  // accessible name, glyphs and repaint to follow.
  void refresh() {
    setFocusPolicy(enabledRow ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabledRow ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(label);
    placeParts();
    update();
  }

  // The glyph children, placed and coloured outside painting.
  void placeParts() {
    const QColor ink = contentColor();
    if (leadIcon) {
      leadIcon->setColor(ink);
      leadIcon->setGeometry(kTagMenuPadX, (height() - kTagMenuGlyph) / 2, kTagMenuGlyph, kTagMenuGlyph);
    }
    if (check) {
      check->setColor(ink);
      const int right = width() - kTagMenuPadX;
      // Centres the glyph in its 24-wide slot: in a row 248 wide, right is 236 and the glyph
      // starts at 236 - 24 + 3 = 215.
      check->setGeometry(right - kTagMenuCheckSlot + (kTagMenuCheckSlot - kTagMenuGlyph) / 2,
                         (height() - kTagMenuGlyph) / 2, kTagMenuGlyph, kTagMenuGlyph);
      check->setVisible(checked);
    }
  }

  QColor contentColor() {
    const ColorScheme& s = themeForPainting(this).scheme;
    return dimmed || !enabledRow ? withAlpha(s.onSurface, kTagMenuDimmed) : s.onSurface;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = themeForPainting(this);
    const ColorScheme& s = theme.scheme;
    if (enabledRow && (hasFocus() || underMouse())) {
      painter.fillRect(rect(), withAlpha(s.onSurface, hasFocus() ? kTagMenuFocusTint : kTagMenuHoverTint));
    }
    const QColor ink = contentColor();
    int x = kTagMenuPadX;
    if (hasDot) {
      QColor dot = TagPalette::of(theme).color(color);
      if (count == 0) dot.setAlphaF(kTagMenuDimmed);
      painter.setPen(Qt::NoPen);
      painter.setBrush(dot);
      painter.drawEllipse(QRectF(x, (height() - kTagMenuDot) / 2.0, kTagMenuDot, kTagMenuDot));
      x += kTagMenuDot + kTagMenuLeadGap;
    } else if (leadIcon) {
      x += kTagMenuGlyph + kTagMenuLeadGap;
    }
    int right = width() - kTagMenuPadX;
    // The right side is handed out from the edge inwards. In a checked key row 248 wide, right
    // goes from 236 to 212 after the check slot and to 176 after the count; the name starts at 32,
    // which leaves it 176 - 32 - 4 = 140. Unchecked, the count moves out by 24 and the name gets
    // 164.
    if (checked && check) right -= kTagMenuCheckSlot;
    const TextScaler scaler = textScaleOf(this);
    if (showCount) {
      TextStyle countStyle;
      countStyle.size = kTagMenuCountSize;
      painter.setFont(scaler.scaled(countStyle.font(font())));
      painter.setPen(ink);
      painter.drawText(QRect(right - kTagMenuCountSlot, 0, kTagMenuCountSlot, height()),
                       Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(count));
      right -= kTagMenuCountSlot;
    }
    const QFont nameFont = scaler.scaled(theme.text.labelLarge.font(font()));
    painter.setFont(nameFont);
    painter.setPen(ink);
    const int room = std::max(0, right - x - 4);
    painter.drawText(QRect(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(nameFont).elidedText(label, Qt::ElideRight, room));
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
      activate();
      return;
    }
    // An ignored key event is passed on by Qt to the parent widget.
    event->ignore();
  }

  void focusInEvent(QFocusEvent* event) override {
    update();
    // Kept in view inside the menu's scroll area.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
      // The row sits in the content widget inside the viewport, so the scroll area is found by
      // climbing.
      if (auto* area = qobject_cast<QScrollArea*>(w)) {
        area->ensureWidgetVisible(this, 0, 0);
        break;
      }
    }
    QWidget::focusInEvent(event);
  }

  void focusOutEvent(QFocusEvent* event) override {
    update();
    QWidget::focusOutEvent(event);
  }

  void resizeEvent(QResizeEvent*) override { placeParts(); }

  bool event(QEvent* event) override {
    // The glyphs hold the colour they were given, so a scope change has to hand them the new one.
    if (event->type() == ScopeChangeEvent::type()) placeParts();
    return QWidget::event(event);
  }

 private:
  void activate() {
    // A switched-off row is still an enabled widget for Qt and gets clicks, so the flag is tested
    // here.
    if (enabledRow && activate_) runGuarded(u"tag menu row"_s, activate_);
  }

  std::function<void()> activate_;
};

}  // namespace tag_menu_detail

using tag_menu_detail::TagMenuRow;

TagFilterMenu::TagFilterMenu(TagFilterController* controller, std::function<void()> close, QWidget* parent)
    : QWidget(parent), controller_(controller), close_(std::move(close)) {
  setObjectName(u"tag-menu"_s);
  setFocusPolicy(Qt::NoFocus);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content keeps the size sync gives it, and a smaller menu scrolls instead of squeezing the
  // rows.
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  content_ = new QWidget;
  content_->setAutoFillBackground(false);
  scroll_->setWidget(content_);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, 90));
  setGraphicsEffect(shadow);
  connect(controller, &TagFilterController::changed, this, &TagFilterMenu::sync);
  sync();
}

// Needs rows_ filled first, as sync does before resizing the content. Three keys: 2 × 8 + 3 × 34 +
// 16 + 34 = 168.
int TagFilterMenu::contentHeight() const {
  return 2 * tag_menu_detail::kTagMenuPadY + static_cast<int>(rows_.size()) * kTagMenuRowHeight +
         tag_menu_detail::kTagMenuDividerHeight + kTagMenuRowHeight;
}

std::vector<QWidget*> TagFilterMenu::keyRows() const { return {rows_.begin(), rows_.end()}; }

QWidget* TagFilterMenu::clearRow() const { return clear_; }

TagMenuRowState TagFilterMenu::stateOf(const QWidget* row) {
  const auto* r = dynamic_cast<const TagMenuRow*>(row);
  // A null pointer or a widget of another type gives the default state.
  if (!r) return {};
  return {r->label, r->color, r->count, r->checked, r->dimmed, r->enabledRow};
}

void TagFilterMenu::sync() {
  if (!controller_) return;
  TagFilterController* c = controller_;
  const QStringList& keys = c->band()->keys();
  // With clear_ still null, the first run builds the menu even for an empty palette. After that,
  // toggles and new counts reuse the widgets as long as the keys are the same.
  if (keys != keys_ || !clear_) {
    // The focus has to be remembered by key before the rows are deleted and keys_ is replaced,
    // since the new rows may stand in another order.
    const QString focusedKey = [&] {
      for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i]->hasFocus()) return keys_[static_cast<qsizetype>(i)];
      }
      return QString();
    }();
    const bool clearFocused = clear_ && clear_->hasFocus();
    qDeleteAll(rows_);
    rows_.clear();
    delete clear_;
    keys_ = keys;
    int y = tag_menu_detail::kTagMenuPadY;
    for (const QString& key : keys_) {
      // The key is captured by value because the loop variable refers into keys_, which a rebuild
      // replaces.
      auto* row = new TagMenuRow(content_, [this, key] {
        if (controller_) controller_->toggle(key);
      });
      row->setObjectName(u"tag-menu-row-"_s + key);
      row->hasDot = true;
      row->showCount = true;
      row->check = new TagGlyphView(TagGlyph::check, tag_menu_detail::kTagMenuGlyph, std::nullopt, row);
      row->setGeometry(0, y, kTagMenuWidth, kTagMenuRowHeight);
      y += kTagMenuRowHeight;
      rows_.push_back(row);
    }
    y += tag_menu_detail::kTagMenuDividerHeight;
    clear_ = new TagMenuRow(content_, [this] {
      if (controller_) controller_->clear();
    });
    clear_->setObjectName(u"tag-menu-clear"_s);
    clear_->label = u"Clear tag filter"_s;
    clear_->leadIcon = new IconView(ViewIcon::clear, tag_menu_detail::kTagMenuGlyph, std::nullopt, clear_);
    clear_->setGeometry(0, y, kTagMenuWidth, kTagMenuRowHeight);
    content_->resize(kTagMenuWidth, contentHeight());
    // Child widgets added to a visible parent stay hidden until shown, which matters when rows are
    // rebuilt in an open menu.
    for (QWidget* row : content_->findChildren<TagMenuRow*>(Qt::FindDirectChildrenOnly)) row->show();
    // The old first row is gone, so the focus node is bound to its successor; the node is null
    // after dispose.
    if (FocusNode* first = c->firstItemFocus()) first->bind(rows_.empty() ? clear_ : rows_.front());
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (!focusedKey.isEmpty() && keys_[static_cast<qsizetype>(i)] == focusedKey) {
        rows_[i]->setFocus(Qt::OtherFocusReason);
      }
    }
    if (clearFocused) clear_->setFocus(Qt::OtherFocusReason);
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    const QString& key = keys_[static_cast<qsizetype>(i)];
    TagMenuRow* row = rows_[i];
    row->label = c->nameOf(key);
    row->color = c->colorOf(key);
    row->count = c->countOf(key);
    row->dimmed = row->count == 0;
    row->checked = c->isSelected(key);
    row->refresh();
  }
  const bool wasFocused = clear_->hasFocus();
  clear_->enabledRow = !c->selected().isEmpty();
  clear_->refresh();
  // Activating the clear row empties the selection, which comes back here and switches that very
  // row off while it has the focus.
  if (wasFocused && !clear_->enabledRow) {
    // The focus stays in the menu when the clear row turns off under it.
    if (!rows_.empty()) rows_.back()->setFocus(Qt::OtherFocusReason);
  }
}

std::vector<TagMenuRow*> TagFilterMenu::focusableRows() const {
  std::vector<TagMenuRow*> rows(rows_.begin(), rows_.end());
  if (clear_ && clear_->enabledRow) rows.push_back(clear_);
  return rows;
}

void TagFilterMenu::moveFocus(int step) {
  const std::vector<TagMenuRow*> rows = focusableRows();
  if (rows.empty()) return;
  int at = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i]->hasFocus()) at = static_cast<int>(i);
  }
  const int n = static_cast<int>(rows.size());
  // Clamped, so the focus stops at the ends: with 4 rows, step 1 from index 3 gives 3 again. With
  // no row focused, a step down enters at the first row and a step up at the last.
  const int next = at < 0 ? (step > 0 ? 0 : n - 1) : std::clamp(at + step, 0, n - 1);
  rows[static_cast<size_t>(next)]->setFocus(Qt::OtherFocusReason);
}

void TagFilterMenu::keyPressEvent(QKeyEvent* event) {
  event->accept();  // nothing reaches the screen behind
  switch (event->key()) {
    case Qt::Key_Escape:
      if (close_) close_();
      return;
    case Qt::Key_Down: moveFocus(1); return;
    case Qt::Key_Up: moveFocus(-1); return;
    default: return;
  }
}

bool TagFilterMenu::event(QEvent* event) {
  // Accepting the override makes Qt deliver the key as an ordinary key press instead of firing a
  // shortcut bound to it.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      event->accept();
      return true;
    }
  }
  // Handled ahead of QWidget::event, which would use Tab for Qt's own focus chain before
  // keyPressEvent saw it.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      moveFocus(key->key() == Qt::Key_Tab ? 1 : -1);
      return true;
    }
  }
  return QWidget::event(event);
}

void TagFilterMenu::resizeEvent(QResizeEvent*) { scroll_->setGeometry(rect()); }

void TagFilterMenu::paintEvent(QPaintEvent*) {
  const ColorScheme& s = themeForPainting(this).scheme;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), tag_menu_detail::kTagMenuRadius, tag_menu_detail::kTagMenuRadius);
  painter.fillPath(shape, orElse(s.surfaceContainer, s.surface));
  // The divider above the clear row, in the content's coordinates.
  if (clear_) {
    const QPoint at = clear_->mapTo(this, QPoint(0, 0));
    // Halfway up the 16-high gap above the clear row: unscrolled, three keys put that row at 126
    // and the line at 118. Mapping from the row takes the scroll position into account.
    const int y = at.y() - tag_menu_detail::kTagMenuDividerHeight / 2;
    painter.fillRect(QRect(0, y, width(), 1), outlineVariantOf(s));
  }
}

}  // namespace qv
