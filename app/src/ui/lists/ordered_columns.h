#pragma once

// The navigator's own drag reordering, for the column-major grid and, in
// one column at the rows' own heights, for the plain reorderable list; and
// the handle a row places to make itself draggable.
//
// A drag goes:
//
//   idle --press--> pressed --start--> dragging --first update--> shown
//    ^                                    |                         |
//    +------- end, cancel, or a list change that invalidates it ----+
//
// Only one drag exists at a time; a second press while dragging is
// ignored. The autoscroll is a 16 ms one-shot timer restarted on each tick,
// through the injected OneShotTimers.
//
// Thread: the UI thread.

#include "keyboard/list_multi_selection.h"
#include "keyboard/one_shot_timers.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace qv {

class KeyboardListNavigatorState;
struct KeyboardListNavigator;

enum class ColumnDragPhase { idle, pressed, dragging, shown };

class ColumnDrag {
 public:
  // The autoscroll step and its edge band, and the tick.
  static constexpr int kAutoScrollStep = 8;
  static constexpr int kAutoScrollEdge = 40;
  static constexpr std::chrono::milliseconds kAutoScrollTick{16};

  ColumnDrag(KeyboardListNavigatorState& state, OneShotTimers& timers);
  // Cancels the timer and removes the ghost; no callback follows.
  ~ColumnDrag();
  ColumnDrag(const ColumnDrag&) = delete;
  ColumnDrag& operator=(const ColumnDrag&) = delete;

  ColumnDragPhase phase() const;
  bool inProgress() const { return from_.has_value(); }
  bool isShown() const { return from_ && targetColumn_; }
  std::optional<int> fromIndex() const { return from_; }
  std::optional<int> targetIndex() const { return target_; }
  std::optional<int> targetColumn() const { return targetColumn_; }
  std::optional<int> targetRow() const { return targetRow_; }

  // A press on the handle of scrolling index `index` at global `pointer`:
  // starts a drag at once (no threshold), unless one is in progress. The
  // drag then follows the mouse wherever it goes, even when the row that
  // was pressed leaves the view; `handle` shows a closed hand meanwhile.
  void press(int index, QPoint pointer, QWidget* handle = nullptr);
  // The pointer moved to global `pointer`.
  void update(QPoint pointer);
  // The pointer was released: drops the item where the gap is, or in place
  // when the pointer lies outside the list.
  void end();
  // The gesture was cancelled: the item stays.
  void cancel();
  // A host rebuild replaced `old`: cancels the drag when the list changed
  // under it; onReorderEnd then reports the old index on the next turn.
  void cancelIfInvalidated(const KeyboardListNavigator& old);
  // Moves the insertion line with the scroll offset.
  void followOffset();

  // The rows the ordered columns show and the item of each cell, with the
  // gap the drag opens.
  int rows() const;
  std::optional<int> itemAt(int column, int row) const;

  QWidget* ghost() const { return ghost_; }
  QWidget* insertionLine() const { return line_; }

 private:
  int dragLength(int column) const;
  bool fromInColumn(int column) const;
  void startDrag(int index);
  void tick();
  void clear();
  void refreshShown();

  KeyboardListNavigatorState& state_;
  OneShotTimers& timers_;
  bool pressed_ = false;
  std::optional<int> from_;
  std::optional<int> target_;
  std::optional<int> targetColumn_;
  std::optional<int> targetRow_;
  std::optional<QList<ListItemId>> identities_;
  std::optional<QPoint> pointer_;
  std::unique_ptr<OneShotTimer> autoScroll_;
  std::unique_ptr<QObject> follower_;
  QPointer<QWidget> handle_;
  QPointer<QWidget> ghost_;
  QPointer<QWidget> line_;
};

// The drag handle of a row: 44 wide and `height` high, the drag indicator
// at 26 in the middle, an open hand (closed while dragging), and the
// tooltip "Drag to reorder" with Ctrl+Up / Ctrl+Down. A press starts the
// drag of the navigator around it for row `index`.
class ListReorderHandle : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 44;
  static constexpr int kIconSize = 26;

  ListReorderHandle(int index, int height, QWidget* parent = nullptr);
  int index() const { return index_; }
  void setIndex(int index) { index_ = index; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int index_;
  int height_;
};

}  // namespace qv
