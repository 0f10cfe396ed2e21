/*
 * Turns keys, taps and host calls into changes of one highlighted index, then repaints the rows
 * and queues a scroll that shows it. New parameters enter through setNavigator(), which first
 * settles a running drag, then finds the highlight again, then lays out the view. Indexes here are
 * logical; the scrolling view has its own, one lower while a pinned item stands above it. Host
 * callbacks run inside these methods and may call setNavigator() themselves, so params_ is read
 * again after them and in every deferred step.
 */
#include "ui/lists/keyboard_list_navigator.h"

#include "core/errors.h"
#include "keyboard/action.h"
#include "keyboard/chart_scroll_keys.h"
#include "keyboard/key_texts.h"
#include "keyboard/keyboard_state.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/navigator.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/host_rebuild.h"
#include "ui/lists/list_reveal.h"
#include "ui/lists/list_scopes.h"
#include "ui/lists/ordered_columns.h"
#include "ui/lists/virtual_list_view.h"
#include "ui/widgets/fast_scroll_area.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

// ColumnDrag receives *this before layout_ and view_ exist, because members are initialized in
// declaration order; its constructor must not use either. The view's lambdas reach drag_ and
// params_ only when called.
KeyboardListNavigatorState::KeyboardListNavigatorState(QWidget* parent, OneShotTimers& timers)
    : QWidget(parent),
      timers_(timers),
      focusScope_(new ListFocusScope(this, nullptr)),
      drag_(std::make_unique<ColumnDrag>(*this, timers)),
      layout_(new QVBoxLayout(this)),
      view_(new VirtualListView([this](QWidget* existing, int s) { return buildItem(existing, toLogicalIndex(s)); },
                                [this](int s) { return identityFor(toLogicalIndex(s)); })) {
  setFocusPolicy(Qt::StrongFocus);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  layout_->addWidget(view_, 1);
  view_->setColumns(
      nullptr, ColumnCells{[this] { return drag_->rows(); }, [this](int j, int r) { return drag_->itemAt(j, r); }});
  connect(view_, &VirtualListView::offsetChanged, this, [this] { drag_->followOffset(); });
  // Columns depend on the viewport's size, so they are worked out again just before the view
  // places its rows.
  view_->setBeforeLayout([this] {
    if (params_.columnMajor) updateColumnLayout();
  });
  highlightedIdentity_ = identityOrNull(0);
}

KeyboardListNavigatorState::~KeyboardListNavigatorState() {
  // The drag's timer and ghost go first, without callbacks.
  drag_.reset();
  // The node was made without a parent, so nothing else deletes it. A node given by the host is
  // left alone.
  if (ownFocusNode_) delete ownFocusNode_;
}

// Both checks come before params_ is touched, so a throw leaves the old list working. The drag is
// settled while old and new parameters are both at hand, and the highlight is tracked before
// applyParameters() builds rows that show it.
void KeyboardListNavigatorState::setNavigator(KeyboardListNavigator navigator) {
  if (navigator.columnCount < 1) {
    throw ArgumentError(u"columnCount must be at least 1, not %1"_s.arg(navigator.columnCount));
  }
  if (navigator.columnMajor && !navigator.itemExtent) {
    throw ArgumentError(u"itemExtent is required in the column-major form"_s);
  }
  navigator.itemCount = std::max(0, navigator.itemCount);
  KeyboardListNavigator old = std::move(params_);
  params_ = std::move(navigator);
  drag_->cancelIfInvalidated(old);
  track(old);
  applyParameters();
}

// Gives an id in every case, as rows and selection need one. An index used as id names a position,
// not an item: after an insertion at the top, id 3 means another item.
ListItemId KeyboardListNavigatorState::identityFor(int index) const {
  if (params_.itemIdentity) {
    if (auto id = params_.itemIdentity(index)) return *id;
  }
  return ListItemId(qint64{index});
}

// Unlike identityFor(), this does not fall back to the index: following a mere position as if it
// were an item would tie the highlight to the wrong one.
std::optional<ListItemId> KeyboardListNavigatorState::identityOrNull(int index) const {
  if (!params_.itemIdentity || index < 0 || index >= params_.itemCount) return std::nullopt;
  return params_.itemIdentity(index);
}

// With identities the highlight follows its item: if the item at 2 is found at 5 after a rebuild,
// highlighted_ becomes 5. If it is gone, the index stays, clamped to the new count, and the item
// now there is the one followed. With duplicate identities the first match wins, unless the
// current index still matches.
void KeyboardListNavigatorState::track(const KeyboardListNavigator& old) {
  const int count = params_.itemCount;
  if (params_.itemIdentity && count > 0) {
    if (highlightedIdentity_) {
      if (highlighted_ < count && params_.itemIdentity(highlighted_) == highlightedIdentity_) return;
      for (int i = 0; i < count; ++i) {
        if (params_.itemIdentity(i) == highlightedIdentity_) {
          highlighted_ = i;
          // Told on the next turn, since this runs inside the host's own setNavigator() call. The
          // clamping path below tells the host at once.
          afterThisTurn(this, [this, i] { notifyHighlight(i); });
          scheduleReveal(i);
          return;
        }
      }
    }
    clampSelection();
    highlightedIdentity_ = identityOrNull(highlighted_);
  } else if (params_.itemIdentity) {
    // An emptied list forgets its item, so when it fills again the highlight starts at item 0 and
    // takes that item's identity.
    highlightedIdentity_.reset();
    clampSelection();
  } else if (count != old.itemCount) {
    clampSelection();
  }
}

// Pulls the highlight back to the last item, for example from 7 to 4 when 5 items remain, and to 0
// for an empty list. The host hears of it only when the index changed.
void KeyboardListNavigatorState::clampSelection() {
  const int count = params_.itemCount;
  const int before = highlighted_;
  if (count == 0) {
    highlighted_ = 0;
  } else if (highlighted_ >= count) {
    highlighted_ = count - 1;
  }
  if (highlighted_ != before) notifyHighlight(highlighted_);
}

void KeyboardListNavigatorState::notifyHighlight(int index) {
  if (params_.onHighlightChanged) runGuarded(u"onHighlightChanged"_s, [&] { params_.onHighlightChanged(index); });
}

void KeyboardListNavigatorState::move(int index) {
  const int count = params_.itemCount;
  if (count == 0) return;
  // A plain move ends a Shift range, so the next extension starts from the new place. extendTo()
  // also goes through move() and sets extending_ to keep its anchor.
  if (!extending_ && params_.selection) params_.selection->dropAnchor();
  const int target = std::clamp(index, 0, count - 1);
  const int before = highlighted_;
  highlighted_ = target;
  if (target != before) {
    highlightedIdentity_ = identityOrNull(target);
    refresh();
    notifyHighlight(target);
  }
  // Also done when the index did not change: pressing Down on the last item brings it back into
  // view after the list was scrolled away.
  scheduleReveal(target);
}

// Keeps the column while changing rows, and needs at least one item. With 3 columns and 8 items,
// Down from item 5 (row 1, column 2) aims at 8, which is cut to 7 in the short last row. The
// column-major form simply steps in item order and leaves the clamping to move().
int KeyboardListNavigatorState::rowTarget(int rows) const {
  const int count = params_.itemCount;
  if (params_.columnMajor) return highlighted_ + rows;
  const int c = params_.columnCount;
  const int column = highlighted_ % c;
  const int lastRow = (count - 1) / c;
  const int row = std::clamp(highlighted_ / c + rows, 0, lastRow);
  return std::min(row * c + column, count - 1);
}

void KeyboardListNavigatorState::moveByRows(int rows) {
  if (params_.itemCount == 0) return;
  move(rowTarget(rows));
}

void KeyboardListNavigatorState::extendByRows(int rows) {
  if (params_.itemCount == 0) return;
  extendTo(rowTarget(rows));
}

// With a single column, or outside the column-major form, Right and Left step to the next or
// previous item; only real balanced columns ask the layout for the neighbour.
int KeyboardListNavigatorState::columnNeighbour(int delta) const {
  if (!params_.columnMajor || !columnLayout_ || columnLayout_->columns() <= 1) return highlighted_ + delta;
  return columnLayout_->neighbour(highlighted_, delta);
}

// Moves the highlight and selects everything between the anchor and it, in either direction: with
// the anchor at 5 and the highlight at 3, the range is 3, 4, 5. The anchor is stored as an
// identity and looked up again after the move; if its item is no longer listed, the range is the
// highlighted item alone.
void KeyboardListNavigatorState::extendTo(int target) {
  ListMultiSelection* selection = params_.selection;
  const int count = params_.itemCount;
  if (!selection || count == 0) return;
  const int t = std::clamp(target, 0, count - 1);
  selection->beginRange(identityFor(highlighted_));
  extending_ = true;
  // Guarded so that extending_ is reset whatever happens; left set, later plain moves would keep
  // the old anchor.
  runGuarded(u"extend"_s, [&] { move(t); });
  extending_ = false;
  if (!params_.selection) return;
  const int h = highlighted_;
  int anchor = h;
  if (const auto& a = selection->anchor()) {
    for (int i = 0; i < count; ++i) {
      if (identityFor(i) == *a) {
        anchor = i;
        break;
      }
    }
  }
  QList<ListItemId> range;
  for (int i = std::min(anchor, h); i <= std::max(anchor, h); ++i) range.append(identityFor(i));
  selection->setRange(range);
  refresh();
}

void KeyboardListNavigatorState::selectAll() {
  if (!params_.selection) return;
  QList<ListItemId> all;
  all.reserve(params_.itemCount);
  for (int i = 0; i < params_.itemCount; ++i) all.append(identityFor(i));
  params_.selection->addAll(all);
  refresh();
}

void KeyboardListNavigatorState::toggleSelectionAt(int index) {
  if (!params_.selection || index < 0 || index >= params_.itemCount) return;
  move(index);
  // move() may have called onHighlightChanged, and the host may have answered with parameters that
  // have no selection.
  if (!params_.selection) return;
  params_.selection->toggle(identityFor(index));
  refresh();
  effectiveFocusNode()->requestFocus();
}

// Ctrl is tested first, so with Ctrl and Shift both held the tap toggles the row and extends
// nothing.
bool KeyboardListNavigatorState::handleSelectionTap(int index) {
  if (!params_.selection || index < 0 || index >= params_.itemCount) return false;
  const Qt::KeyboardModifiers held = keyboardState().modifiers();
  if (held & Qt::ControlModifier) {
    move(index);
    if (params_.selection) params_.selection->toggle(identityFor(index));
    refresh();
    return true;
  }
  if (held & Qt::ShiftModifier) {
    extendTo(index);
    return true;
  }
  return false;
}

bool KeyboardListNavigatorState::isItemChecked(int index) const {
  if (!params_.selection || index < 0 || index >= params_.itemCount) return false;
  return params_.selection->contains(identityFor(index));
}

bool KeyboardListNavigatorState::isHighlightedItemChecked() const {
  return params_.itemCount >= 1 && isItemChecked(highlighted_);
}

// A key pressed while the host's change is still queued would act on the old list. Queuing the
// action behind that change lets it see the new one; a rebuild pending on an ancestor counts too.
void KeyboardListNavigatorState::actAfterPendingRebuild(std::function<void()> action) {
  if (isHostRebuildPending(this)) {
    afterThisTurn(this, std::move(action));
  } else {
    action();
  }
}

void KeyboardListNavigatorState::openSelected() {
  if (params_.itemCount == 0) return;
  actAfterPendingRebuild([this] {
    // The rebuild may have emptied the list, dropped the callback or shortened the list, so all
    // three are looked at again here rather than when the key arrived.
    if (params_.itemCount == 0 || !params_.onOpen) return;
    const int index = std::clamp(highlighted_, 0, params_.itemCount - 1);
    runGuarded(u"onOpen"_s, [&] { params_.onOpen(index); });
  });
}

// A non-empty selection goes first and is handed over at once, because it names items by identity.
// The highlighted item is found by index, so it has to wait for a pending rebuild.
void KeyboardListNavigatorState::deleteSelected() {
  if (params_.selection && params_.selection->isNotEmpty() && params_.onDeleteSelected) {
    // Copied before the call, since the host may change the selection while it deletes.
    const QList<ListItemId> ids = params_.selection->ids();
    runGuarded(u"onDeleteSelected"_s, [&] { params_.onDeleteSelected(ids); });
    return;
  }
  if (!params_.onDelete || params_.itemCount == 0) return;
  actAfterPendingRebuild([this] {
    if (params_.itemCount == 0 || !params_.onDelete) return;
    const int index = std::clamp(highlighted_, 0, params_.itemCount - 1);
    runGuarded(u"onDelete"_s, [&] { params_.onDelete(index); });
  });
}

FocusNode* KeyboardListNavigatorState::effectiveFocusNode() {
  if (params_.focusNode) return params_.focusNode;
  if (!ownFocusNode_) {
    ownFocusNode_ = new FocusNode;
    ownFocusNode_->bind(this);
  }
  return ownFocusNode_;
}

bool KeyboardListNavigatorState::handleKey(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress || params_.itemCount == 0) return false;
  const Qt::KeyboardModifiers held = keyboardState().modifiers();
  const bool ctrl = held.testFlag(Qt::ControlModifier);
  // Without a multi-selection Shift has no effect here: Shift+Down then moves like Down.
  const bool extend = held.testFlag(Qt::ShiftModifier) && params_.selection;
  const bool repeat = event.isAutoRepeat();
  const auto run = [](const QString& what, const std::function<void()>& work) {
    runGuarded(what, work);
    return true;
  };
  switch (event.key()) {
    case Qt::Key_Down:
      if (ctrl) return false;
      return extend ? run(u"extendNext"_s, [this] { extendNext(); }) : run(u"moveNext"_s, [this] { moveNext(); });
    case Qt::Key_Up:
      // Ctrl with Up, Down or Enter is left to the screen's own shortcuts.
      if (ctrl) return false;
      return extend ? run(u"extendPrevious"_s, [this] { extendPrevious(); })
                    : run(u"movePrevious"_s, [this] { movePrevious(); });
    case Qt::Key_A:
      if (!ctrl || !params_.selection) break;
      // An auto-repeated Ctrl+A is still taken, so it does not bubble, but the work is done once
      // per press. The arrow callbacks below follow the same rule.
      if (!repeat) selectAll();
      return true;
    case Qt::Key_Right:
      if (extend) {
        // In a list with one item per row, Shift+Right and Shift+Left are taken without doing
        // anything; they neither move the highlight nor reach onArrowRight or onArrowLeft.
        if (params_.columnCount > 1) extendRight();
        return true;
      }
      if (params_.onArrowRight) {
        const int index = highlighted_;
        if (!repeat) runGuarded(u"onArrowRight"_s, [&] { params_.onArrowRight(index); });
        return true;
      }
      return run(u"moveRight"_s, [this] { moveRight(); });
    case Qt::Key_Left:
      if (extend) {
        if (params_.columnCount > 1) extendLeft();
        return true;
      }
      if (params_.onArrowLeft) {
        if (!repeat) runGuarded(u"onArrowLeft"_s, [&] { params_.onArrowLeft(); });
        return true;
      }
      return run(u"moveLeft"_s, [this] { moveLeft(); });
    case Qt::Key_Home:
      return extend ? run(u"extendFirst"_s, [this] { extendFirst(); }) : run(u"moveFirst"_s, [this] { moveFirst(); });
    case Qt::Key_End:
      return extend ? run(u"extendLast"_s, [this] { extendLast(); }) : run(u"moveLast"_s, [this] { moveLast(); });
    case Qt::Key_PageDown: return run(u"moveNextPage"_s, [this] { moveNextPage(); });
    case Qt::Key_PageUp: return run(u"movePreviousPage"_s, [this] { movePreviousPage(); });
    default: break;
  }
  if (isEnterKey(event.key())) {
    if (ctrl) return false;
    openSelected();
    return true;
  }
  // Delete needs onDelete even when the selection would go to onDeleteSelected. A veto hands the
  // key back unhandled, so it can bubble on.
  if (isDeleteItemKey(event) && params_.onDelete) {
    const auto veto = DeleteKeyVeto::maybeOf(this);
    bool vetoed = false;
    if (veto) runGuarded(u"DeleteKeyVeto"_s, [&] { vetoed = veto(); });
    if (vetoed) return false;
    deleteSelected();
    return true;
  }
  return false;
}

void KeyboardListNavigatorState::keyPressEvent(QKeyEvent* event) {
  if (handleKey(*event)) {
    event->accept();
  } else {
    event->ignore();
  }
}

// With a pinned item 0, the view's row 0 is logical item 1. toScrollIndex() is the inverse, and
// gives -1 for the pinned item.
int KeyboardListNavigatorState::toLogicalIndex(int scrollIndex) const {
  return params_.pinnedItemBuilder && params_.itemCount > 0 ? scrollIndex + 1 : scrollIndex;
}

// The order decides: columns win over a footer, a footer over a grid. onReorder therefore yields
// the reorderable form only for a single-column list with neither footer nor fixed extent.
ListForm KeyboardListNavigatorState::form() const {
  if (params_.columnMajor) return ListForm::columnMajor;
  if (params_.footer) return ListForm::footered;
  if (params_.columnCount > 1 || params_.itemExtent) return ListForm::grid;
  if (!params_.onReorder) return ListForm::list;
  return ListForm::reorderable;
}

bool KeyboardListNavigatorState::isFastScrollEnabled() const {
  return !params_.onReorder && !params_.shrinkWrap && params_.scrollable;
}

// If the builder throws, row still holds the existing widget, so the list goes on showing the
// item's last good state; an item never built gives null.
QWidget* KeyboardListNavigatorState::buildItem(QWidget* existing, int index) {
  QWidget* row = existing;
  if (params_.itemBuilder) {
    runGuarded(u"itemBuilder"_s, [&] { row = params_.itemBuilder(existing, index, index == highlighted_); });
  }
  if (!row) return nullptr;
  if (params_.selection) {
    // A reused widget may now stand at another index, so its scope is updated in place instead of
    // a second one being attached.
    if (auto* scope = attachedTo<ListItemSelectionScope>(row)) {
      scope->set(index, this);
    } else {
      new ListItemSelectionScope(row, index, this);
    }
  }
  return row;
}

void KeyboardListNavigatorState::refresh() {
  refreshPinnedAndColumns();
  view_->refreshRows();
  drag_->followOffset();
}

void KeyboardListNavigatorState::refreshPinnedAndColumns() {
  if (hasPinned()) {
    QWidget* pinned = pinned_;
    runGuarded(u"pinnedItemBuilder"_s, [&] { pinned = params_.pinnedItemBuilder(pinned_, highlighted_ == 0); });
    if (pinned != pinned_) {
      // Deleted later because the rebuild may have been started by an event of this very widget.
      if (pinned_) pinned_->deleteLater();
      pinned_ = pinned;
      if (pinned_) layout_->insertWidget(0, pinned_);
    }
  } else if (pinned_) {
    pinned_->deleteLater();
    pinned_ = nullptr;
  }
  if (params_.columnMajor) updateColumnLayout();
}

void KeyboardListNavigatorState::updateColumnLayout() {
  if (!params_.columnMajor) {
    columnLayout_.reset();
    view_->setColumns(
        nullptr, ColumnCells{[this] { return drag_->rows(); }, [this](int j, int r) { return drag_->itemAt(j, r); }});
    return;
  }
  const qreal width = view_->viewport()->width();
  const qreal height = view_->viewport()->height();
  const qreal extent = *params_.itemExtent;
  const int count = scrollingCount();
  const bool same = columnLayout_ && columnLayout_->matches(params_.breakIndices, count, height, extent, width);
  // While a drag is in progress the existing columns are kept even if the size or the items
  // changed, so cells do not shift under the dragged one. The first layout is always made.
  if (!same && (!columnLayout_ || !drag_->inProgress())) {
    const bool replaced = columnLayout_.has_value();
    columnLayout_.emplace(params_.breakIndices, count, height, extent, width);
    // New columns can put the highlighted item in another row, so it is shown again. The very
    // first layout leaves the scroll position alone.
    if (replaced) scheduleReveal(highlighted_);
  }
  view_->setColumns(&*columnLayout_, ColumnCells{[this] { return drag_->rows(); },
                                                 [this](int j, int r) { return drag_->itemAt(j, r); }});
}

void KeyboardListNavigatorState::applyParameters() {
  FocusNode* node = effectiveFocusNode();
  // Bound only when the node differs from the last one, so a rebuild that passes the same node
  // does not bind it again.
  if (params_.focusNode && node != boundNode_) params_.focusNode->bind(this);
  boundNode_ = node;
  focusScope_->setFocusNode(node);

  VirtualListLayout layout;
  layout.form = form();
  layout.count = scrollingCount();
  layout.columnCount = params_.columnCount;
  layout.itemExtent = params_.itemExtent;
  layout.mainAxisSpacing = params_.mainAxisSpacing;
  layout.crossAxisSpacing = params_.crossAxisSpacing;
  layout.padding = params_.columnMajor ? QMargins(0, 0, 0, 0) : params_.padding;
  layout.shrinkWrap = params_.shrinkWrap;
  layout.scrollable = params_.scrollable;
  layout.footerGrid = params_.columnCount > 1 || params_.itemExtent.has_value();
  layout.keepRowsOnCountChange = params_.keepRowsAcrossCounts && params_.itemIdentity;
  // The footer and the columns are handed over before setLayout() below, which places rows by
  // them.
  view_->setFooter(layout.form == ListForm::footered ? params_.footer.data() : nullptr);
  updateColumnLayout();

  if (isFastScrollEnabled() != (fastScroll_ != nullptr)) {
    if (fastScroll_) {
      layout_->removeWidget(fastScroll_);
      // The view goes back to this widget before the fast-scroll area is deleted; as its child it
      // would be destroyed with it.
      view_->setParent(this);
      layout_->addWidget(view_, 1);
      fastScroll_->deleteLater();
      fastScroll_ = nullptr;
    } else {
      layout_->removeWidget(view_);
      fastScroll_ = new FastScrollArea(view_, view_, nullptr, this, timers_);
      layout_->addWidget(fastScroll_, 1);
    }
  }
  if (fastScroll_) {
    const bool fixedGrid = params_.columnCount >= 2 || params_.itemExtent.has_value();
    std::optional<qreal> stride;
    // The distance from one row's top to the next: an extent of 48 with a spacing of 4 gives 52.
    // Without a fixed extent it stays unset.
    if (fixedGrid && params_.itemExtent) stride = *params_.itemExtent + params_.mainAxisSpacing;
    fastScroll_->setItemGeometry(
        std::make_shared<FastScrollGeometry>(scrollingCount(), fixedGrid ? params_.columnCount : 1,
                                             params_.padding.top(), params_.padding.bottom(), stride));
    // Labels count logical items, so the pinned item's label has to be skipped.
    fastScroll_->setLabels(params_.fastScrollLabels, hasPinned() ? 1 : 0);
  }
  // The pinned item and the columns first, so that placing the rows is the
  // one pass that builds them.
  refreshPinnedAndColumns();
  view_->setLayout(layout);
  drag_->followOffset();
}

// Waits a turn so that the rows of the current change are placed first; by then the list may have
// shrunk, hence the check of the index.
void KeyboardListNavigatorState::scheduleReveal(int index) {
  afterThisTurn(this, [this, index] {
    if (index < params_.itemCount) revealSelected(index, true);
  });
}

void KeyboardListNavigatorState::revealIndex(int index) {
  if (params_.itemCount == 0) return;
  scheduleReveal(std::clamp(index, 0, params_.itemCount - 1));
}

bool KeyboardListNavigatorState::hasScrollPosition() const { return view_->isVisible() && view_->viewportHeight() > 0; }

// Brings the item into view by the most exact means at hand: arithmetic for balanced columns, the
// row widget if it is built, else a jump to an estimated offset. After that jump the row should
// exist, so a second call on the next turn places it exactly; retry is false then, which ends the
// chain after one correction.
void KeyboardListNavigatorState::revealSelected(int index, bool retry) {
  // The pinned item stands above the scrolling part and needs no scrolling.
  if (hasPinned() && index == 0) return;
  // For the last row the list goes to its very end, so that the footer below it shows as well.
  if (params_.footer && isInLastRow(index, params_.itemCount, params_.columnCount)) {
    revealEnd(index, retry);
    return;
  }
  const int s = toScrollIndex(index);
  if (params_.columnMajor && columnLayout_ && s >= 0 && s < columnLayout_->itemCount()) {
    if (!hasScrollPosition()) return;
    const qreal target = columnMajorRevealTarget(columnLayout_->rowOf(s), columnLayout_->rowExtent(), view_->offset(),
                                                 view_->viewportHeight());
    if (target != view_->offset()) view_->jumpTo(target);
    return;
  }
  if (QWidget* row = view_->rowWidget(s)) {
    revealKeepVisible(row);
    return;
  }
  if (!retry || !hasScrollPosition()) return;
  int row = s / params_.columnCount;
  if (params_.columnMajor) row = s;
  const qreal estimate = estimatedRevealOffset(s, scrollingCount(), view_->maximumOffset(), params_.itemExtent,
                                               params_.mainAxisSpacing, params_.padding.top(), row);
  view_->jumpTo(estimate);
  afterThisTurn(this, [this, index] {
    if (index < params_.itemCount) revealSelected(index, false);
  });
}

// Jumps once more on the next turn, since building the last rows can change the maximum offset.
// That second call has retry false and stops.
void KeyboardListNavigatorState::revealEnd(int index, bool retry) {
  if (!hasScrollPosition()) return;
  if (view_->offset() != view_->maximumOffset()) view_->jumpTo(view_->maximumOffset());
  if (!retry) return;
  afterThisTurn(this, [this, index] {
    if (index < params_.itemCount) revealSelected(index, false);
  });
}

void KeyboardListNavigatorState::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (autofocusTried_) return;
  // Set before the deferred step runs, so hiding and showing the list again never takes the focus
  // a second time.
  autofocusTried_ = true;
  afterFirstFrame(this, [this] {
    if (!params_.autofocus || !isRouteCurrent(this)) return;
    const QWidget* focused = QApplication::focusWidget();
    // Focus held elsewhere in this window is respected. Focus in another window, or already inside
    // the list, does not stop the request.
    if (focused && focused->window() == window() && focused != this && !isAncestorOf(focused)) return;
    effectiveFocusNode()->requestFocus();
  });
}

}  // namespace qv
