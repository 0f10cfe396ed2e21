// The column-major grid's drag: targets, the gap, the insertion line, the
// ghost, the endings and the autoscroll; the reorder handle; and the same
// drag in the plain reorderable list.
#include "ui/lists/ordered_columns.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "lists_test_support.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/lists/virtual_list_view.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// A row with a reorder handle and its text.
class DragRow final : public QWidget {
 public:
  // The label's stretch of 1 gives it the width the handle leaves over.
  explicit DragRow(int index) : handle(new ListReorderHandle(index, 40)), label(new TextRow(40)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(handle);
    layout->addWidget(label, 1);
  }
  QSize sizeHint() const override { return {300, 40}; }
  ListReorderHandle* handle;
  TextRow* label;
};

// Drives the drag with synthetic mouse events: the press goes to a row's handle, the moves and the
// release to the viewport, in whose coordinates the targets are computed.
class ColumnDragTest : public testing::Test, public ListHost {
 protected:
  // `count` items in rows of 40, the host logging the drag.
  KeyboardListNavigator dragParams(int count, bool columnMajor = true) {
    KeyboardListNavigator p = params(count);
    p.itemBuilder = [this](QWidget* existing, int index, bool highlighted) {
      auto* row = existing ? static_cast<DragRow*>(existing) : new DragRow(index);
      // A reused row may now stand for another item, and its handle has to report the new index or
      // the drag would start from the wrong one.
      row->handle->setIndex(index);
      row->label->show(u"Item %1"_s.arg(index), highlighted, false);
      return row;
    };
    p.columnMajor = columnMajor;
    p.itemExtent = 40;
    p.onReorder = [this](int from, int to) { log << u"reorder %1 %2"_s.arg(from).arg(to); };
    p.onReorderStart = [this](int i) { log << u"start %1"_s.arg(i); };
    p.onReorderEnd = [this](int i) { log << u"end %1"_s.arg(i); };
    return p;
  }
  // A height of 160 holds four rows of 40, so ten items with a break at 4 fall into columns of 4,
  // 4 and 2. The log is cleared so that it holds only what the drag reports.
  void setUpGrid(int count = 10, QSet<int> breaks = {4}) {
    window.resize(1184, 160);
    KeyboardListNavigator p = dragParams(count);
    p.breakIndices = std::move(breaks);
    state->setNavigator(p);
    showWindow();
    log.clear();
  }
  ColumnDrag& drag() const { return state->columnDrag(); }
  QWidget* area() const { return state->view()->viewport(); }
  DragRow* row(int index) const { return static_cast<DragRow*>(state->view()->rowWidget(index)); }
  // (22, 20) is the centre of the 44 by 40 handle. It is also the grip point, which the ghost
  // keeps under the pointer.
  void pressHandle(int index) { QTest::mousePress(row(index)->handle, Qt::LeftButton, {}, QPoint(22, 20)); }
  // The pointer to `at` in the grid area's coordinates, the button held.
  void moveTo(QPoint at) {
    // As in a real drag, a move names no button of its own but reports the left one as held.
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(area()->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(area(), &event);
  }
  void releaseAt(QPoint at) {
    QMouseEvent event(QEvent::MouseButtonRelease, QPointF(at), QPointF(area()->mapToGlobal(at)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area(), &event);
  }
  // Items of column j from top to bottom; -1 stands both for the gap and for slots below the
  // column's end.
  std::vector<int> column(int j) const {
    std::vector<int> items;
    for (int r = 0; r < drag().rows(); ++r) items.push_back(drag().itemAt(j, r).value_or(-1));
    return items;
  }
};

TEST_F(ColumnDragTest, DraggingItemOneToTheSecondColumnOpensAGapAndDropsItThere) {
  setUpGrid();
  ASSERT_EQ(state->columnLayout()->lengths(), QList<int>({4, 4, 2}));
  EXPECT_EQ(drag().phase(), ColumnDragPhase::idle);
  pressHandle(1);
  EXPECT_EQ(log, QStringList({u"start 1"_s}));
  moveTo(QPoint(500, 96));
  EXPECT_EQ(drag().phase(), ColumnDragPhase::shown);
  // The pointer is between items 5 and 6. With item 1 taken out, the order runs 0, 2, 3, 4, 5, so
  // the item lands at index 5.
  EXPECT_EQ(drag().targetIndex(), 5);
  // Column 0 closes up behind the dragged item while column 1 grows to five slots, so each column
  // is read over five rows.
  EXPECT_EQ(column(0), std::vector<int>({0, 2, 3, -1, -1}));
  EXPECT_EQ(column(1), std::vector<int>({4, 5, -1, 6, 7}));
  EXPECT_EQ(row(2)->geometry().topLeft(), QPoint(12, 40));
  EXPECT_EQ(row(6)->geometry().topLeft(), QPoint(402, 120));

  QWidget* line = drag().insertionLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->objectName(), u"column-reorder-insertion-line"_s);
  // The columns are 380 wide with 10 between them, after a margin of 12: the second starts at 12 +
  // 380 + 10 = 402. The line marks the top of slot 2, at 2 * 40.
  EXPECT_EQ(line->geometry(), QRect(402, 80, 380, 2));
  EXPECT_EQ(line->palette().color(QPalette::Window), themeOf(&window).scheme.primary);
  EXPECT_TRUE(line->testAttribute(Qt::WA_TransparentForMouseEvents));

  QWidget* ghost = drag().ghost();
  ASSERT_TRUE(ghost);
  const auto entries = OverlayLayer::of(&window).entries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), ghost), entries.end());
  EXPECT_TRUE(ghost->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(ghost->pos(), window.mapFromGlobal(area()->mapToGlobal(QPoint(500, 96))) - QPoint(22, 20));
  EXPECT_EQ(ghost->size(), QSize(380, 40));
  writeTestImage(grab(), u"lists", u"column_major_mid_drag");

  releaseAt(QPoint(500, 96));
  // The end comes before the reorder, and the two count differently: 6 is the insertion place with
  // item 1 still in the list, 5 the final index once it has been removed.
  EXPECT_EQ(log, QStringList({u"start 1"_s, u"end 6"_s, u"reorder 1 5"_s}));
  EXPECT_EQ(drag().phase(), ColumnDragPhase::idle);
  // The ghost goes only on a later turn, though the phase is idle at once.
  nextTurn();
  EXPECT_FALSE(drag().ghost());
}

TEST_F(ColumnDragTest, ADropOutsideOrACancelLeavesTheItemInPlace) {
  setUpGrid();
  pressHandle(1);
  moveTo(QPoint(500, 96));
  // 400 is below the 160-high area. The drag still ends, reporting the item's own index, and no
  // reorder follows.
  releaseAt(QPoint(500, 400));
  EXPECT_EQ(log, QStringList({u"start 1"_s, u"end 1"_s}));

  log.clear();
  pressHandle(1);
  moveTo(QPoint(500, 96));
  drag().cancel();
  EXPECT_EQ(log, QStringList({u"start 1"_s, u"end 1"_s}));
}

TEST_F(ColumnDragTest, AHostDeleteMidDragCancelsItOnTheNextTurn) {
  setUpGrid();
  pressHandle(1);
  moveTo(QPoint(500, 96));
  QPointer<QWidget> ghost = drag().ghost();
  KeyboardListNavigator p = dragParams(9);
  p.breakIndices = {4};
  state->setNavigator(p);
  // The drag is over as soon as the count changes, but the host hears of it a turn later, so its
  // callback does not run inside its own setNavigator().
  EXPECT_FALSE(drag().inProgress());
  EXPECT_EQ(log, QStringList({u"start 1"_s}));
  nextTurn();
  EXPECT_TRUE(ghost.isNull());
  EXPECT_EQ(log, QStringList({u"start 1"_s, u"end 1"_s}));
}

TEST_F(ColumnDragTest, AResizeKeepsTheLengthsUntilTheDropAndASecondPressIsIgnored) {
  setUpGrid();
  pressHandle(1);
  // 800 px has room for two columns only. Rearranging under a held item would shift the targets,
  // so the new lengths wait for the release.
  window.resize(800, 160);
  QCoreApplication::processEvents();
  EXPECT_EQ(state->columnLayout()->lengths(), QList<int>({4, 4, 2}));
  pressHandle(2);
  EXPECT_EQ(drag().fromIndex(), 1);
  EXPECT_EQ(log, QStringList({u"start 1"_s}));
  releaseAt(QPoint(30, 20));
  // The break at 4 still closes the first column, and the remaining six items share the second.
  EXPECT_EQ(state->columnLayout()->lengths(), QList<int>({4, 6}));
}

TEST_F(ColumnDragTest, TheAutoscrollMovesEightPixelsATickNearAnEdge) {
  setUpGrid(15, {});
  window.resize(1300, 160);  // three columns beside the scroll bar
  QCoreApplication::processEvents();
  ASSERT_EQ(state->columnLayout()->lengths(), QList<int>({5, 5, 5}));
  ASSERT_EQ(state->view()->maximumOffset(), 40);
  // Within the dragged item's own column the rows stay 5, the range 40.
  pressHandle(1);
  moveTo(QPoint(100, 80));  // not near an edge
  timers.advance(ColumnDrag::kAutoScrollTick);
  EXPECT_EQ(state->view()->offset(), 0);
  // 150 is near the bottom edge of the 160-high area. Five ticks of 8 reach the maximum of 40, and
  // the sixth is held there.
  moveTo(QPoint(100, 150));
  std::vector<int> offsets;
  for (int i = 0; i < 6; ++i) {
    timers.advance(ColumnDrag::kAutoScrollTick);
    offsets.push_back(state->view()->offset());
  }
  EXPECT_EQ(offsets, std::vector<int>({8, 16, 24, 32, 40, 40}));
  moveTo(QPoint(100, 10));
  timers.advance(ColumnDrag::kAutoScrollTick);
  EXPECT_EQ(state->view()->offset(), 32);
  releaseAt(QPoint(100, 10));
  // The drop has to stop the autoscroll timer, or the list would go on scrolling with nothing
  // held.
  EXPECT_EQ(timers.pending(), 0);
}

TEST_F(ColumnDragTest, TheHandle) {
  ListReorderHandle handle(3, 48);
  EXPECT_EQ(handle.size(), QSize(44, 48));
  EXPECT_EQ(ListReorderHandle::kIconSize, 26);
  EXPECT_EQ(handle.cursor().shape(), Qt::OpenHandCursor);
  EXPECT_EQ(shortcutTooltipOf(&handle),
            std::optional(ShortcutTooltipSpec{u"Drag to reorder"_s, u"Ctrl+Up / Ctrl+Down"_s, true}));
  setUpGrid();
  pressHandle(1);
  EXPECT_EQ(row(1) ? row(1)->handle->cursor().shape() : Qt::ClosedHandCursor, Qt::ClosedHandCursor);
  releaseAt(QPoint(30, 20));
}

TEST_F(ColumnDragTest, ThePlainReorderableListDragsInOneColumnAtTheRowsHeights) {
  window.resize(400, 400);
  state->setNavigator(dragParams(5, false));
  showWindow();
  ASSERT_EQ(state->form(), ListForm::grid);  // a fixed extent makes it a grid
  KeyboardListNavigator p = dragParams(5, false);
  // Without the extent the rows' own size hints, 40 high, decide where the slots lie.
  p.itemExtent.reset();
  state->setNavigator(p);
  ASSERT_EQ(state->form(), ListForm::reorderable);
  log.clear();
  pressHandle(0);
  moveTo(QPoint(200, 130));
  releaseAt(QPoint(200, 130));
  // Without item 0, a pointer at 130 is past three rows of 40, so it lands after items 1 to 3:
  // final index 3, or place 4 while item 0 is still counted.
  EXPECT_EQ(log, QStringList({u"start 0"_s, u"end 4"_s, u"reorder 0 3"_s}));
}

}  // namespace
