/*
 * Runs the drag of a list row from the press on its handle to the drop. The handle finds the
 * navigator above it and calls press(), which builds a ghost of the row, installs an
 * application-wide mouse filter and starts the autoscroll timer. Mouse moves and scrolling ticks
 * go through update(), which turns the pointer into a target and refreshes the navigator; rows()
 * and itemAt() then describe the column-major cells with the gap opened. They read a layout in
 * which the dragged item still holds its old place. end() and cancelIfInvalidated() both call
 * clear() before reporting the end to the host.
 */
#include "ui/lists/ordered_columns.h"

#include "keyboard/action.h"
#include "keyboard/column_major_layout.h"
#include "keyboard/key_texts.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/lists/host_rebuild.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/virtual_list_view.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/view_assets.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// Half the handle's width: the ghost hangs from the pointer where the
// handle was grabbed.
constexpr int kGhostGrabX = ListReorderHandle::kWidth / 2;

// Follows the mouse of a drag through the application, so the drag goes on
// when the pressed row is rebuilt or leaves the view.
class PointerFollower final : public QObject {
 public:
  explicit PointerFollower(ColumnDrag& drag) : drag_(drag) { qApp->installEventFilter(this); }
  ~PointerFollower() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseMove: drag_.update(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()); return true;
      case QEvent::MouseButtonRelease: {
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // The release position is applied first, so the drop goes by it and not by the last move.
        drag_.update(at);
        drag_.end();
        return true;
      }
      default: return false;
    }
  }

 private:
  ColumnDrag& drag_;
};

}  // namespace

ColumnDrag::ColumnDrag(KeyboardListNavigatorState& state, OneShotTimers& timers) : state_(state), timers_(timers) {}

ColumnDrag::~ColumnDrag() {
  autoScroll_.reset();
  follower_.reset();
  delete ghost_.data();
}

ColumnDragPhase ColumnDrag::phase() const {
  if (isShown()) return ColumnDragPhase::shown;
  if (from_) return ColumnDragPhase::dragging;
  return pressed_ ? ColumnDragPhase::pressed : ColumnDragPhase::idle;
}

bool ColumnDrag::fromInColumn(int column) const {
  const auto& layout = state_.columnLayout_;
  if (!from_ || !layout) return false;
  return layout->starts()[column] <= *from_ && *from_ < layout->starts()[column] + layout->lengths()[column];
}

// Needs a column layout; rows() and itemAt() check for one before they call it. A move within one
// column gains the gap and loses the item, so the length stays the same.
int ColumnDrag::dragLength(int column) const {
  const auto& layout = state_.columnLayout_;
  int length = layout->lengths()[column];
  if (isShown()) {
    if (column == *targetColumn_) ++length;
    if (fromInColumn(column)) --length;
  }
  return length;
}

int ColumnDrag::rows() const {
  const auto& layout = state_.columnLayout_;
  if (!layout) return 0;
  int rows = 0;
  for (int j = 0; j < layout->columns(); ++j) rows = std::max(rows, dragLength(j));
  return rows;
}

// Maps a cell to a scrolling index by first taking out the gap, then skipping the dragged item's
// old slot. With items 0, 1, 2 in one column and item 0 dragged to row 2, row 0 gives 1, row 1
// gives 2 and row 2 is the gap, which has no item. A cell past the column's end has none either.
std::optional<int> ColumnDrag::itemAt(int column, int row) const {
  const auto& layout = state_.columnLayout_;
  if (!layout || column < 0 || column >= layout->columns() || row >= dragLength(column)) return std::nullopt;
  int r = row;
  if (isShown()) {
    const bool fromHere = fromInColumn(column);
    if (column == *targetColumn_) {
      const int gap = std::clamp(targetRow_.value_or(0), 0, layout->lengths()[column] - (fromHere ? 1 : 0));
      if (r == gap) return std::nullopt;
      if (r > gap) --r;
    }
    if (fromHere && r >= *from_ - layout->starts()[column]) ++r;
  }
  return layout->starts()[column] + r;
}

void ColumnDrag::press(int index, QPoint pointer, QWidget* handle) {
  if (from_ || index < 0 || index >= state_.scrollingCount()) return;
  pressed_ = true;
  handle_ = handle;
  if (handle_) handle_->setCursor(Qt::ClosedHandCursor);
  follower_ = std::make_unique<PointerFollower>(*this);
  pointer_ = pointer;
  const KeyboardListNavigator& p = state_.params_;
  VirtualListView* view = state_.view_;
  // Read before startDrag() refreshes the list, so the ghost takes the size the row has at rest.
  const QRectF row = view->rowRect(index);
  auto* ghost = new QWidget;
  ghost->setObjectName(u"list-drag-ghost"_s);
  ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
  ghost->setAutoFillBackground(true);
  QPalette palette = ghost->palette();
  palette.setColor(QPalette::Window, themeForPainting(&state_).card);
  ghost->setPalette(palette);
  auto* shadow = new QGraphicsDropShadowEffect(ghost);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 3);
  ghost->setGraphicsEffect(shadow);
  auto* content = new QVBoxLayout(ghost);
  content->setContentsMargins(0, 0, 0, 0);
  QWidget* item = nullptr;
  if (p.itemBuilder) {
    runGuarded(u"itemBuilder"_s, [&] { item = p.itemBuilder(nullptr, state_.toLogicalIndex(index), true); });
  }
  if (item) content->addWidget(item);
  ghost->resize(static_cast<int>(std::lround(row.width())), static_cast<int>(std::lround(row.height())));
  OverlayLayer::of(&state_).add(ghost, OverlayLevel::popup, &state_);
  ghost_ = ghost;
  startDrag(index);
  // Places and shows the ghost, and normally sets the first target, which moves the drag on to
  // shown without waiting for a mouse move.
  update(pointer);
}

void ColumnDrag::startDrag(int index) {
  const KeyboardListNavigator& p = state_.params_;
  from_ = index;
  target_ = index;
  identities_.reset();
  if (p.itemIdentity) {
    QList<ListItemId> ids;
    // A snapshot of the order at the start, by which cancelIfInvalidated() notices items swapped
    // under an unchanged count.
    for (int i = 0; i < p.itemCount; ++i) ids.append(state_.identityFor(i));
    identities_ = ids;
  }
  if (p.onReorderStart) runGuarded(u"onReorderStart"_s, [&] { p.onReorderStart(state_.toLogicalIndex(index)); });
  state_.refresh();
  autoScroll_ = timers_.start(kAutoScrollTick, [this] { tick(); });
}

void ColumnDrag::tick() {
  autoScroll_.reset();
  if (!from_) return;
  VirtualListView* view = state_.view_;
  if (pointer_ && view->isVisible()) {
    QWidget* area = view->viewport();
    const int y = area->mapFromGlobal(*pointer_).y();
    // Scrolls while the pointer is in or beyond the edge band. In a viewport 300 high, y = 39
    // scrolls up, y = 261 scrolls down, and 40 to 260 scrolls nothing.
    int step = 0;
    if (y < kAutoScrollEdge) step = -kAutoScrollStep;
    if (y > area->height() - kAutoScrollEdge) step = kAutoScrollStep;
    if (step != 0) {
      view->jumpTo(view->offset() + step);
      // The pointer stands still but the content moved under it, so the target is worked out
      // again.
      update(*pointer_);
    }
  }
  autoScroll_ = timers_.start(kAutoScrollTick, [this] { tick(); });
}

void ColumnDrag::update(QPoint pointer) {
  if (!from_) return;
  pointer_ = pointer;
  if (ghost_) {
    const QPoint at = ghost_->parentWidget() ? ghost_->parentWidget()->mapFromGlobal(pointer) : pointer;
    ghost_->move(at - QPoint(kGhostGrabX, ghost_->height() / 2));
    ghost_->show();
    OverlayLayer::of(&state_).bringToFront(ghost_);
  }
  VirtualListView* view = state_.view_;
  if (!view->isVisible()) return;
  const QPointF local = view->viewport()->mapFromGlobal(QPointF(pointer));
  const int count = state_.scrollingCount();
  int column = 0;
  int row = 0;
  int target = 0;
  if (state_.params_.columnMajor) {
    const auto& layout = state_.columnLayout_;
    if (!layout) return;
    const qreal width = layout->columnWidth(view->viewport()->width());
    // Each column takes its width plus one gap, so a pointer in a gap counts for the column on its
    // left. The clamp assigns a pointer beside the grid to the first or last column.
    column = std::clamp(static_cast<int>(std::floor((local.x() - kColumnSidePadding) / (width + kColumnGap))), 0,
                        layout->columns() - 1);
    const qreal extent = layout->rowExtent();
    const int start = layout->starts()[column];
    const int length = layout->lengths()[column];
    // The layout's own columns: the item still stands in its old place.
    const bool fromHere = start <= *from_ && *from_ < start + length;
    // Rounding picks the nearest row boundary: with rows 50 high, y = 70 gives 1 and y = 80 gives
    // 2. The upper limit is the number of items the column holds without the dragged one, which
    // allows a drop after the last.
    row =
        std::clamp(static_cast<int>(std::round((local.y() + view->offset()) / extent)), 0, length - (fromHere ? 1 : 0));
    // The target is the index once the item has been taken out, so a drop in a later column loses
    // one. With columns starting at 0 and 3, item 1 dropped at row 2 of the second gives 3 + 2 - 1
    // = 4.
    target = std::clamp(start + row - (*from_ < start ? 1 : 0), 0, std::max(0, count - 1));
  } else {
    row = std::clamp(view->insertionRowAt(local.y() + view->offset()), 0, std::max(0, count - 1));
    target = row;
  }
  // Skips the refresh while the pointer stays on the same target. On the first update
  // targetColumn_ is still empty and compares unequal, so the drag becomes shown even over its own
  // place.
  if (target_ == target && targetColumn_ == column && targetRow_ == row) return;
  target_ = target;
  targetColumn_ = column;
  targetRow_ = row;
  refreshShown();
}

void ColumnDrag::refreshShown() {
  state_.refresh();
  followOffset();
}

void ColumnDrag::followOffset() {
  VirtualListView* view = state_.view_;
  const auto& layout = state_.columnLayout_;
  if (!isShown() || !targetRow_ || !state_.params_.columnMajor || !layout) {
    if (line_) line_->hide();
    return;
  }
  if (!line_) {
    line_ = new QWidget(view->viewport());
    line_->setObjectName(u"column-reorder-insertion-line"_s);
    line_->setAttribute(Qt::WA_TransparentForMouseEvents);
    line_->setAutoFillBackground(true);
  }
  QPalette palette = line_->palette();
  palette.setColor(QPalette::Window, themeForPainting(&state_).scheme.primary);
  line_->setPalette(palette);
  const qreal width = layout->columnWidth(view->viewport()->width());
  const qreal left = *targetColumn_ * (width + kColumnGap) + kColumnSidePadding;
  // Keeps the 2-pixel line inside the viewport: at a height of 300 its top stops at 298. The inner
  // max keeps the upper bound from falling below the lower, which std::clamp requires.
  const qreal top = std::clamp(*targetRow_ * layout->rowExtent() - view->offset(), 0.0,
                               std::max(0.0, view->viewport()->height() - 2.0));
  line_->setGeometry(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                     static_cast<int>(std::lround(width)), 2);
  line_->show();
  line_->raise();
}

void ColumnDrag::clear() {
  autoScroll_.reset();
  // Ends inside the follower's own event filter: it goes on a later turn.
  if (follower_) {
    // Removed now, because until the deferred delete the filter would go on swallowing mouse
    // moves.
    qApp->removeEventFilter(follower_.get());
    follower_.release()->deleteLater();
  }
  if (handle_) handle_->setCursor(Qt::OpenHandCursor);
  handle_ = nullptr;
  if (ghost_) {
    ghost_->hide();
    ghost_->deleteLater();
  }
  ghost_ = nullptr;
  pressed_ = false;
  from_.reset();
  target_.reset();
  targetColumn_.reset();
  targetRow_.reset();
  identities_.reset();
  pointer_.reset();
  if (line_) line_->hide();
}

void ColumnDrag::end() {
  if (!from_) {
    pressed_ = false;
    return;
  }
  const int from = *from_;
  int to = from;
  VirtualListView* view = state_.view_;
  if (pointer_ && target_ && view->isVisible() &&
      view->viewport()->rect().contains(view->viewport()->mapFromGlobal(*pointer_))) {
    to = *target_;
  }
  clear();
  state_.refresh();
  const KeyboardListNavigator& p = state_.params_;
  // onReorderEnd gets the insertion slot counted with the item still in place, onReorder the index
  // it ends up at. Moving 1 to 4 reports 5 to the first and 1, 4 to the second, each passed
  // through toLogicalIndex().
  const int dropAt = from < to ? to + 1 : to;
  if (p.onReorderEnd) runGuarded(u"onReorderEnd"_s, [&] { p.onReorderEnd(state_.toLogicalIndex(dropAt)); });
  if (to != from && p.onReorder) {
    runGuarded(u"onReorder"_s, [&] { p.onReorder(state_.toLogicalIndex(from), state_.toLogicalIndex(to)); });
  }
}

void ColumnDrag::cancel() {
  // With no pointer, end() falls back to the starting index, so onReorderEnd is still called but
  // onReorder is not.
  pointer_.reset();
  end();
}

void ColumnDrag::cancelIfInvalidated(const KeyboardListNavigator& old) {
  if (!from_) return;
  const KeyboardListNavigator& p = state_.params_;
  bool invalid = p.itemCount != old.itemCount || !p.onReorder;
  if (old.columnMajor && !p.columnMajor) invalid = true;
  if (identities_) {
    if (!p.itemIdentity) {
      invalid = true;
    } else {
      for (int i = 0; i < p.itemCount && i < identities_->size() && !invalid; ++i) {
        if (state_.identityFor(i) != identities_->at(i)) invalid = true;
      }
    }
  }
  if (!invalid) return;
  const int from = *from_;
  clear();
  afterThisTurn(&state_, [state = &state_, from] {
    const KeyboardListNavigator& now = state->navigator();
    if (now.onReorderEnd) runGuarded(u"onReorderEnd"_s, [&] { now.onReorderEnd(state->toLogicalIndex(from)); });
  });
}

ListReorderHandle::ListReorderHandle(int index, int height, QWidget* parent)
    : QWidget(parent), index_(index), height_(height) {
  setObjectName(u"list-reorder-handle"_s);
  setFixedSize(kWidth, height);
  setCursor(Qt::OpenHandCursor);
  setShortcutTooltip(this, ShortcutTooltipSpec{u"Drag to reorder"_s,
                                               primaryCombo(u"Up"_s) + u" / "_s + primaryCombo(u"Down"_s), true});
}

QSize ListReorderHandle::sizeHint() const { return {kWidth, height_}; }

void ListReorderHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor color = themeForPainting(this).scheme.onSurfaceVariant;
  const QPixmap icon = viewIconPixmap(ViewIcon::dragIndicator, kIconSize, color, devicePixelRatioF());
  painter.drawPixmap(QPointF((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0), icon);
}

void ListReorderHandle::mousePressEvent(QMouseEvent* event) {
  KeyboardListNavigatorState* state = nullptr;
  // Looked up at press time, so the handle keeps no pointer to a navigator that could go away.
  for (QWidget* w = parentWidget(); w && !state; w = w->parentWidget()) {
    state = qobject_cast<KeyboardListNavigatorState*>(w);
  }
  if (event->button() != Qt::LeftButton || !state || !state->navigator().onReorder) {
    // An ignored press is passed on to the parent widget, so the row can still handle it.
    event->ignore();
    return;
  }
  state->columnDrag().press(state->toScrollIndex(index_), event->globalPosition().toPoint(), this);
  event->accept();
}

}  // namespace qv
