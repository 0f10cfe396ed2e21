// Multi-selection through the navigator: Shift ranges from an anchor,
// Ctrl- and Shift-clicks, and the scopes and builders rows read.
#include "lists_test_support.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/list_scopes.h"
#include "ui/lists/virtual_list_view.h"

#include <gtest/gtest.h>
#include <QLineEdit>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

using Ids = QList<ListItemId>;

// Lists set up without an itemIdentity report items by index as a 64-bit number, so expected
// selections can be written as plain integers.
Ids numbers(std::initializer_list<int> values) {
  Ids ids;
  for (int v : values) ids.append(ListItemId(qint64{v}));
  return ids;
}

// Starts each test with ten shown items and an empty multi-selection attached. Held modifiers for
// taps come from the keyboard fake, those for keys from the key call.
class Selection : public testing::Test, public ListHost {
 protected:
  void SetUp() override {
    KeyboardListNavigator p = params(10);
    p.selection = &selection;
    state->setNavigator(p);
    showWindow();
  }
  ListMultiSelection selection;
};

TEST_F(Selection, ShiftRangesGrowShrinkAndAddToWhatWasSelected) {
  // GIVEN items 0-9 with item 2 highlighted
  state->move(2);
  // WHEN Shift+Down twice THEN 2, 3, 4
  key(Qt::Key_Down, Qt::ShiftModifier);
  key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(selection.ids(), numbers({2, 3, 4}));
  // WHEN Shift+Up three times THEN the range 1..2 over an empty base
  for (int i = 0; i < 3; ++i) key(Qt::Key_Up, Qt::ShiftModifier);
  // The highlight went from 4 to 1 while the anchor stayed at 2. 3 and 4 belonged only to the old
  // range, so they leave.
  EXPECT_EQ(selection.ids(), numbers({1, 2}));
  // WHEN a plain Down, then Shift+End THEN a new range added to {1, 2}
  key(Qt::Key_Down);
  // The plain Down moved the highlight from 1 to 2 and ended the old range. The new one runs from
  // 2 to 9, and 1 stays because it was selected before.
  key(Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(selection.ids(), numbers({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // WHEN Ctrl-click on 5 THEN it leaves and the anchor goes
  keyboard.held = Qt::ControlModifier;
  EXPECT_TRUE(state->handleSelectionTap(5));
  EXPECT_FALSE(selection.anchor());
  EXPECT_EQ(selection.ids(), numbers({1, 2, 3, 4, 6, 7, 8, 9}));
  // WHEN Shift-click on 7 THEN the range 5..7 from the highlight is added
  keyboard.held = Qt::ShiftModifier;
  // 6 and 7 are already selected and keep their places, so only 5 is appended, at the end.
  EXPECT_TRUE(state->handleSelectionTap(7));
  EXPECT_EQ(selection.ids(), numbers({1, 2, 3, 4, 6, 7, 8, 9, 5}));
  EXPECT_EQ(state->highlightedIndex(), 7);
}

TEST_F(Selection, AfterTheAnchorItemIsDeletedTheRangeMeasuresFromTheHighlight) {
  QStringList ids;
  for (int i = 0; i < 10; ++i) ids << u"s%1"_s.arg(i);
  const auto withIds = [&] {
    KeyboardListNavigator p = params(static_cast<int>(ids.size()));
    p.selection = &selection;
    p.itemIdentity = [&ids](int i) { return std::optional<ListItemId>(ids.value(i)); };
    return p;
  };
  state->setNavigator(withIds());
  state->move(2);
  // Anchors the range at s2, the item removed next.
  key(Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_EQ(selection.ids(), Ids({u"s2"_s, u"s3"_s}));
  ids.removeAt(2);
  state->setNavigator(withIds());
  ASSERT_EQ(state->highlightedIndex(), 2);  // s3 moved up
  key(Qt::Key_Down, Qt::ShiftModifier);
  // With its anchor gone the range starts at the new highlight, s4. s3 was part of the old range
  // and is dropped.
  EXPECT_EQ(selection.ids(), Ids({u"s4"_s}));
}

TEST_F(Selection, TapsToggleOnlyWithModifiersAndOnlyToggleTakesTheFocus) {
  auto* field = new QLineEdit(&window);
  field->show();
  field->setFocus();
  // Lets the field really receive the focus, so that the later checks can tell who took it.
  QCoreApplication::processEvents();
  state->move(1);
  // A plain tap is declined and changes nothing, which leaves it to the row's normal handling.
  EXPECT_FALSE(state->handleSelectionTap(4));
  EXPECT_EQ(state->highlightedIndex(), 1);
  EXPECT_TRUE(selection.isEmpty());
  keyboard.held = Qt::ControlModifier;
  EXPECT_TRUE(state->handleSelectionTap(4));
  keyboard.held = Qt::NoModifier;
  EXPECT_EQ(state->highlightedIndex(), 4);
  EXPECT_EQ(selection.ids(), numbers({4}));
  // A Ctrl-tap moves the highlight and selects but leaves the focus in the field. Only
  // toggleSelectionAt below moves the focus to the list.
  EXPECT_TRUE(field->hasFocus());
  state->toggleSelectionAt(6);
  EXPECT_EQ(selection.ids(), numbers({4, 6}));
  EXPECT_TRUE(state->effectiveFocusNode()->hasFocus());
  EXPECT_TRUE(state->isHighlightedItemChecked());
  // Out of range: nothing, false.
  state->toggleSelectionAt(10);
  EXPECT_FALSE(state->handleSelectionTap(-1));
  EXPECT_FALSE(state->isItemChecked(99));
  EXPECT_EQ(selection.length(), 2);
}

TEST_F(Selection, ASelectionTheHostDroppedTurnsEveryOperationIntoANoOp) {
  state->toggleSelectionAt(3);
  KeyboardListNavigator p = params(10);
  // The new parameters carry no selection. The object itself still holds 3, and nothing the state
  // does may alter it from here on.
  state->setNavigator(p);
  EXPECT_FALSE(state->canMultiSelect());
  EXPECT_FALSE(state->isItemChecked(3));
  keyboard.held = Qt::ControlModifier;
  // Declined even with Ctrl held, so the tap falls back to a plain one.
  EXPECT_FALSE(state->handleSelectionTap(2));
  keyboard.held = Qt::NoModifier;
  state->selectAll();
  state->extendLast();
  EXPECT_EQ(selection.ids(), numbers({3}));
}

TEST_F(Selection, RowScopesAndBuilders) {
  QWidget* row = state->view()->rowWidget(3);
  ASSERT_TRUE(row);
  auto* scope = ListItemSelectionScope::read(row);
  ASSERT_TRUE(scope);
  EXPECT_EQ(scope->index(), 3);
  EXPECT_EQ(scope->selection(), &selection);
  EXPECT_FALSE(ListItemSelectionScope::longPressSelect(row));

  std::vector<std::optional<bool>> checks;
  // Held here and declared after checks, so it is destroyed before the vector it writes to. The
  // row it sits on lives longer than both.
  const std::unique_ptr<ListItemCheckBuilder> checkBuilder =
      std::make_unique<ListItemCheckBuilder>(row, [&](std::optional<bool> checked) { checks.push_back(checked); });
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(checks.back(), std::optional<bool>(false));
  ListItemSelectionScope::toggle(row);
  // The builder hears of the toggle at once, without a turn of the event loop.
  EXPECT_EQ(checks.back(), std::optional<bool>(true));
  EXPECT_EQ(selection.ids(), numbers({3}));

  QWidget outside;
  std::vector<std::optional<bool>> outsideChecks;
  new ListItemCheckBuilder(&outside, [&](std::optional<bool> c) { outsideChecks.push_back(c); });
  // Outside a list the builder is called once with no value, which differs from false, an
  // unchecked item.
  EXPECT_EQ(outsideChecks, std::vector<std::optional<bool>>({std::nullopt}));
  EXPECT_FALSE(ListItemSelectionScope::consumeTap(&outside));

  std::vector<bool> focus;
  new ListFocusBuilder(&outside, [&](bool f) { focus.push_back(f); });
  // Without a list around it a widget is told that the focus is there, so it does not look
  // inactive.
  EXPECT_EQ(focus, std::vector<bool>({true}));

  // The toggle took the list's focus.
  std::vector<bool> rowFocus;
  // Declared after rowFocus, so the child and its focus builder are gone before the vector.
  const auto child = std::make_unique<QLineEdit>(row);
  new ListFocusBuilder(child.get(), [&](bool f) { rowFocus.push_back(f); });
  EXPECT_EQ(rowFocus.back(), true);
  // A field in the same window but outside the list, so focusing it takes the focus away from the
  // list.
  auto* elsewhere = new QLineEdit(&window);
  elsewhere->show();
  elsewhere->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(rowFocus.back(), false);
  child->show();
  child->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(rowFocus.back(), true);  // a descendant of the list
}

// 10 items with a break at 4 in rows of 40 over 1184 x 160: lengths 4, 4, 2.
TEST(ColumnMajorSelection, ExtendRightGoesDownTheColumnWhileMoveRightCrossesIt) {
  ListHost host;
  ListMultiSelection selection;
  KeyboardListNavigator p = host.params(10);
  p.selection = &selection;
  p.columnMajor = true;
  p.itemExtent = 40;
  p.breakIndices = {4};
  host.window.resize(1184, 160);
  host.state->setNavigator(p);
  host.showWindow();
  ASSERT_TRUE(host.state->columnLayout());
  ASSERT_EQ(host.state->columnLayout()->lengths(), QList<int>({4, 4, 2}));
  host.state->move(1);
  // Extending follows list order: from 1 to the next item, 2, below it in the same column.
  host.state->extendRight();
  EXPECT_EQ(selection.ids(), numbers({1, 2}));
  // Back to the same start, so the two kinds of Right can be compared.
  host.state->move(1);
  host.state->moveRight();
  // 1 is the second item of the first column, and 4 + 1 = 5 is the second of the next.
  EXPECT_EQ(host.state->highlightedIndex(), 5);
}

}  // namespace
