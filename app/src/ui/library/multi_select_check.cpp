/*
 * Wraps a row or tile in an overlay that shows a round check over it and lets a click toggle the
 * item. The overlay works out whether a check is due from its own checked state, the pointer and
 * the list's selection, then creates, replaces or removes the check widget and positions it. A
 * click on the check only asks the selection scope to toggle; the new state has to come back
 * through setChecked(). Selection changes, moves and shows arrive as events and lead to the same
 * refresh.
 */
#include "ui/library/multi_select_check.h"

#include "keyboard/key_texts.h"
#include "keyboard/list_multi_selection.h"
#include "ui/library/retire_widget.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/list_scopes.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/shortcut_tooltip.h"
#include "ui/widgets/view_assets.h"

#include <QMouseEvent>
#include <QPainter>

namespace qv {

namespace {

// The strip values replace only the x offset; kCheckInset stays the top offset in each case that
// isn't centred.
constexpr qreal kCheckInset = 4;
constexpr qreal kCheckStripCentred = 46;
constexpr qreal kCheckStripTop = 48;

// Paints one 20-px icon on a surface disc.
void paintCheckDisc(QWidget* view, ViewIcon icon, const QColor& color) {
  const AppTheme& theme = themeForPainting(view);
  QPainter painter(view);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme.scheme.surface);
  const QRectF box(0, 0, kMultiSelectCheckSize, kMultiSelectCheckSize);
  // The disc is 18 px across in the 20-px box, so its antialiased edge isn't cut off at the
  // widget's bounds.
  painter.drawEllipse(box.adjusted(1, 1, -1, -1));
  painter.drawPixmap(box.topLeft(), viewIconPixmap(icon, kMultiSelectCheckSize, color, view->devicePixelRatioF()));
}

// The tap target over the item: the check or the empty circle.
class CheckTarget final : public QWidget {
 public:
  // The state is fixed for the widget's life, since tooltip and icon both follow from it; a
  // changed state needs a new CheckTarget.
  CheckTarget(bool checked, QWidget* parent) : QWidget(parent), checked_(checked) {
    setObjectName(QStringLiteral("library-row-check"));
    setFixedSize(static_cast<int>(kMultiSelectCheckSize), static_cast<int>(kMultiSelectCheckSize));
    setCursor(Qt::PointingHandCursor);
    ShortcutTooltipData tooltip;
    tooltip.message = checked ? QStringLiteral("Deselect") : QStringLiteral("Select");
    tooltip.shortcut = primaryCombo(QStringLiteral("Click"));
    new ShortcutTooltip(this, tooltip);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = themeForPainting(this);
    if (checked_)
      paintCheckDisc(this, ViewIcon::checkCircle, theme.scheme.primary);
    else
      paintCheckDisc(this, ViewIcon::radioButtonUnchecked, theme.scheme.onSurfaceVariant);
  }
  // An ignored press would go on to the parent widgets and could act on the row as well.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    // Letting go outside the circle cancels the click, and other buttons do nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      ListItemSelectionScope::toggle(this);
  }

 private:
  bool checked_;
};

}  // namespace

MultiSelectCheck::MultiSelectCheck(QWidget* parent) : QWidget(parent) {
  setFixedSize(static_cast<int>(kMultiSelectCheckSize), static_cast<int>(kMultiSelectCheckSize));
}

QSize MultiSelectCheck::sizeHint() const {
  return {static_cast<int>(kMultiSelectCheckSize), static_cast<int>(kMultiSelectCheckSize)};
}

void MultiSelectCheck::paintEvent(QPaintEvent*) {
  paintCheckDisc(this, ViewIcon::checkCircle, themeForPainting(this).scheme.primary);
}

QWidget* MultiSelectCheck::overlay(QWidget* child, bool checked, bool hasLeadingStrip, bool centerCheck,
                                   std::optional<qreal> right) {
  const bool centred = hasLeadingStrip && centerCheck;
  // When centred, the y set here goes unused: place() derives it from the height.
  QPointF offset(kCheckInset, kCheckInset);
  if (hasLeadingStrip) offset.setX(centred ? kCheckStripCentred : kCheckStripTop);
  return new multi_select_detail::MultiSelectOverlay(child, checked, offset, centred, right);
}

namespace multi_select_detail {

MultiSelectOverlay::MultiSelectOverlay(QWidget* child, bool checked, QPointF offset, bool centerCheck,
                                       std::optional<qreal> right)
    : child_(child), checked_(checked), offset_(offset), centerCheck_(centerCheck), right_(right) {
  setObjectName(QStringLiteral("library-row-check-overlay"));
  setAttribute(Qt::WA_Hover);
  // The overlay now owns the child. child_ is a plain pointer, so the child must not be deleted on
  // its own while the overlay lives.
  if (child_) child_->setParent(this);
  refresh();
}

void MultiSelectOverlay::setChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  refresh();
}

QWidget* MultiSelectOverlay::check() const { return check_; }

void MultiSelectOverlay::refresh() {
  const ListItemSelectionScope* scope = ListItemSelectionScope::read(this);
  const ListMultiSelection* selection = scope ? scope->selection() : nullptr;
  const bool anySelected = selection && selection->isNotEmpty();
  const bool shown = checked_ || anySelected || hovered_;
  // A check that shows the wrong state is dropped here and built again just below, in the same
  // pass.
  if (check_ && (!shown || shownChecked_ != checked_)) {
    // A toggle may lead here while the check's own release handler is still running, so deletion
    // waits; the pointer is cleared at once so that nothing uses the old widget.
    retireWidget(check_);
    check_ = nullptr;
  }
  if (shown && !check_) {
    check_ = new CheckTarget(checked_, this);
    shownChecked_ = checked_;
    // A child added to a parent that is already visible stays hidden until it is shown.
    check_->show();
  }
  place();
}

void MultiSelectOverlay::place() {
  if (child_) child_->setGeometry(rect());
  if (!check_) return;
  // `right` runs from the overlay's right edge to the check's left edge: at width 300, a value of
  // 24 puts the check at 276 to 296.
  const qreal x = right_ ? width() - *right_ : offset_.x();
  const qreal y = centerCheck_ ? (height() - kMultiSelectCheckSize) / 2 : offset_.y();
  check_->move(qRound(x), qRound(y));
  check_->raise();
}

QSize MultiSelectOverlay::sizeHint() const { return child_ ? child_->sizeHint() : QSize(); }
QSize MultiSelectOverlay::minimumSizeHint() const { return child_ ? child_->minimumSizeHint() : QSize(); }
bool MultiSelectOverlay::hasHeightForWidth() const { return child_ && child_->hasHeightForWidth(); }
int MultiSelectOverlay::heightForWidth(int width) const { return child_ ? child_->heightForWidth(width) : -1; }

// Moving from the row onto the check sends no leave event, as the check is a child of the overlay,
// so it stays put under the pointer.
void MultiSelectOverlay::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  refresh();
  QWidget::enterEvent(event);
}

void MultiSelectOverlay::leaveEvent(QEvent* event) {
  hovered_ = false;
  refresh();
  QWidget::leaveEvent(event);
}

void MultiSelectOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

bool MultiSelectOverlay::event(QEvent* event) {
  // The list's selection emptied or filled: every item shows or hides its
  // check. The scope is found again after a move.
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::ParentChange ||
      event->type() == QEvent::Show) {
    // Looked up on each of these events, so that after a move the dependency is on the new list's
    // selection.
    if (auto* scope = ListItemSelectionScope::of(this)) {
      if (ListMultiSelection* selection = scope->selection()) dependOn(this, selection, &ListMultiSelection::changed);
    }
    refresh();
  }
  return QWidget::event(event);
}

}  // namespace multi_select_detail

}  // namespace qv
