#pragma once

// The list control of every keyboard-navigable list: the libraries and the
// trash, setlist entries, pickers and the band hub's lists. It keeps one
// highlighted item, moves it with the arrow, Home/End and Page keys, opens
// it with Enter, deletes it with Delete and, with a multi-selection,
// extends the selection with Shift. The host owns the items; the navigator
// knows their count, how to build one and, optionally, a stable identity
// through which the highlight follows its item when the list changes.
//
// A host rebuild is setNavigator() with new parameters. Deferred steps
// ("after the current frame") run on the next event-loop turn and never
// after the state is gone. Shift and Ctrl are read from keyboardState(), not
// from the event; a key that is not taken is ignored and bubbles to the
// screen's shortcut layers.
//
// Thread: the UI thread only.

#include "keyboard/column_major_layout.h"
#include "keyboard/list_multi_selection.h"
#include "keyboard/one_shot_timers.h"

#include <QMargins>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QVBoxLayout;

namespace qv {

class ColumnDrag;
class FastScrollArea;
class FocusNode;
class ListFocusScope;
class VirtualListView;
enum class ListForm;

// The parameters of a navigator, all the host's. Callbacks may throw: what
// they throw is logged ("keyboard: <callback> failed: <cause>") and the key
// still counts as handled.
struct KeyboardListNavigator {
  // Items 0 .. itemCount - 1.
  int itemCount = 0;
  // Builds item `index`: gets the widget the list holds for the item's
  // identity (or null) and returns the widget to show, usually the same
  // one updated. The list takes the widget.
  std::function<QWidget*(QWidget* existing, int index, bool highlighted)> itemBuilder;
  std::function<void(int index)> onOpen;
  // Without it the Delete key is not handled.
  std::function<void(int index)> onDelete;
  std::function<void(int index)> onHighlightChanged;
  // Moves an item; the new index counts in the list after the move. Its
  // presence turns drag reordering on.
  std::function<void(int oldIndex, int newIndex)> onReorder;
  std::function<void(int index)> onReorderStart;
  // The drop position counted in the list that still holds the item.
  std::function<void(int index)> onReorderEnd;
  // A stable identity per item; without it, or when it gives none, the
  // index serves.
  std::function<std::optional<ListItemId>(int index)> itemIdentity;
  // With an identity: a changed count keeps the built rows of the items
  // still shown, for a builder that checks what the view it is handed
  // shows (a filter narrowing a long list); else every row is built anew.
  bool keepRowsAcrossCounts = false;
  // When given, Right and Left call these instead of moving.
  std::function<void(int index)> onArrowRight;
  std::function<void()> onArrowLeft;
  // The list's focus node; without it the navigator makes and owns one. A
  // node given here is never deleted by the navigator.
  QPointer<FocusNode> focusNode;
  // Take the focus on first show while the list's route is current and
  // nothing else on the page has it.
  bool autofocus = false;
  // Items per row of a grid, at least 1.
  int columnCount = 1;
  // Balanced columns filled top to bottom; needs itemExtent.
  bool columnMajor = false;
  // Break items, kept at column starts in the column-major form.
  QSet<int> breakIndices;
  // Fixed row height of an item.
  std::optional<qreal> itemExtent;
  qreal crossAxisSpacing = 0;
  qreal mainAxisSpacing = 0;
  QMargins padding;
  // As tall as the content instead of filling the height; builds every row.
  bool shrinkWrap = false;
  // False for a list that never scrolls (it passes the wheel on).
  bool scrollable = true;
  // Builds item 0 as a fixed item above the scrolling items.
  std::function<QWidget*(QWidget* existing, bool highlighted)> pinnedItemBuilder;
  // The host's multi-selection: Shift extension, Ctrl+A and click selection.
  QPointer<ListMultiSelection> selection;
  // Deletes the selected items; gets a copy of their identities.
  std::function<void(QList<ListItemId> ids)> onDeleteSelected;
  // Shown after the last item, in the same scroll view; the list takes it.
  QPointer<QWidget> footer;
  // One label per logical item for the fast-scroll marks.
  std::shared_ptr<const QStringList> fastScrollLabels;
};

// The navigator's state and view: the focus wrapper that routes keys to it,
// the optional pinned item and the scrolling body. Hosts hold it through a
// QPointer and call its operations directly. The view owns the rows and the
// footer. onHighlightChanged may fire inside setNavigator(); no callback
// comes after destruction.
class KeyboardListNavigatorState : public QWidget {
  Q_OBJECT
 public:
  explicit KeyboardListNavigatorState(QWidget* parent = nullptr, OneShotTimers& timers = systemTimers());
  ~KeyboardListNavigatorState() override;

  // A host rebuild: takes the new parameters and tracks the highlight.
  // Throws ArgumentError for a columnCount below 1 or a column-major list
  // without itemExtent.
  void setNavigator(KeyboardListNavigator navigator);
  const KeyboardListNavigator& navigator() const { return params_; }
  int itemCount() const { return params_.itemCount; }

  int highlightedIndex() const { return highlighted_; }
  const std::optional<ListItemId>& highlightedIdentity() const { return highlightedIdentity_; }
  // The identity of item `index`: the host's, or the index itself.
  ListItemId identityFor(int index) const;

  // Highlights `index`, clamped; the host's way to set the highlight.
  void move(int index);
  void moveNext() { moveByRows(1); }
  void movePrevious() { moveByRows(-1); }
  void moveNextPage() { moveByRows(pageRows()); }
  void movePreviousPage() { moveByRows(-pageRows()); }
  void moveFirst() { move(0); }
  void moveLast() { move(params_.itemCount - 1); }
  void moveRight() { move(columnNeighbour(1)); }
  void moveLeft() { move(columnNeighbour(-1)); }

  bool canMultiSelect() const { return params_.selection != nullptr; }
  void extendNext() { extendByRows(1); }
  void extendPrevious() { extendByRows(-1); }
  void extendFirst() { extendTo(0); }
  void extendLast() { extendTo(params_.itemCount - 1); }
  void extendRight() { extendTo(highlighted_ + 1); }
  void extendLeft() { extendTo(highlighted_ - 1); }
  void selectAll();
  // Highlights item `index`, toggles it and takes the list's focus.
  void toggleSelectionAt(int index);
  void toggleHighlightedSelection() { toggleSelectionAt(highlighted_); }
  // A tap on row `index`: Ctrl toggles it, Shift extends the range to it;
  // false (nothing done) otherwise. Does not take the focus.
  bool handleSelectionTap(int index);
  bool isItemChecked(int index) const;
  bool isHighlightedItemChecked() const;

  // Opens the highlighted item, after a pending host rebuild.
  void openSelected();
  // Deletes the selection (onDeleteSelected) or the highlighted item.
  void deleteSelected();
  // Shows `index` (clamped) without moving the highlight.
  void revealIndex(int index);

  // The host's focus node, else the navigator's own, made on first use.
  FocusNode* effectiveFocusNode();
  // The key handler of the focus wrapper; true when it took the key.
  bool handleKey(const QKeyEvent& event);

  VirtualListView* view() const { return view_; }
  FastScrollArea* fastScrollArea() const { return fastScroll_; }
  QWidget* pinnedWidget() const { return pinned_; }
  const std::optional<ColumnMajorLayout>& columnLayout() const { return columnLayout_; }
  ColumnDrag& columnDrag() const { return *drag_; }
  // The form the scrolling view takes for the current parameters.
  ListForm form() const;
  bool hasPinned() const { return params_.pinnedItemBuilder && params_.itemCount >= 1; }
  int scrollingCount() const { return hasPinned() ? params_.itemCount - 1 : params_.itemCount; }
  int toLogicalIndex(int scrollIndex) const;
  int toScrollIndex(int logicalIndex) const { return hasPinned() ? logicalIndex - 1 : logicalIndex; }
  bool isFastScrollEnabled() const;

  // Runs a reveal of `index` on the next turn.
  void scheduleReveal(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // The list paints nothing of its own for its focus (the views that show
  // it follow the focus node), so it does not ask for the whole list to be
  // painted again, as a widget's focus change otherwise does.
  void focusInEvent(QFocusEvent*) override {}
  void focusOutEvent(QFocusEvent*) override {}

 private:
  friend class ColumnDrag;

  std::optional<ListItemId> identityOrNull(int index) const;
  int pageRows() const { return params_.columnCount <= 1 ? 10 : 4; }
  int rowTarget(int rows) const;
  void moveByRows(int rows);
  void extendByRows(int rows);
  void extendTo(int target);
  int columnNeighbour(int delta) const;
  void track(const KeyboardListNavigator& old);
  void clampSelection();
  void notifyHighlight(int index);
  void actAfterPendingRebuild(std::function<void()> action);
  void revealSelected(int index, bool retry);
  void revealEnd(int index, bool retry);
  bool hasScrollPosition() const;

  QWidget* buildItem(QWidget* existing, int index);
  void refresh();
  // Builds the pinned item and lays out the columns; the rows are not placed.
  void refreshPinnedAndColumns();
  void applyParameters();
  void updateColumnLayout();

  KeyboardListNavigator params_;
  OneShotTimers& timers_;
  int highlighted_ = 0;
  std::optional<ListItemId> highlightedIdentity_;
  bool extending_ = false;
  bool autofocusTried_ = false;
  FocusNode* ownFocusNode_ = nullptr;
  QPointer<FocusNode> boundNode_;
  ListFocusScope* focusScope_;
  std::optional<ColumnMajorLayout> columnLayout_;
  std::unique_ptr<ColumnDrag> drag_;

  QVBoxLayout* layout_;
  QPointer<QWidget> pinned_;
  VirtualListView* view_;
  FastScrollArea* fastScroll_ = nullptr;
};

}  // namespace qv
