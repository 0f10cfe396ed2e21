// The navigator: moves, the key table, tracking across host rebuilds, open
// and delete after a pending rebuild, and teardown.
#include "core/errors.h"
#include "lists_test_support.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/host_rebuild.h"
#include "ui/lists/list_scopes.h"
#include "ui/lists/ordered_columns.h"
#include "ui/lists/virtual_list_view.h"

#include <gtest/gtest.h>
#include <QPointer>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Combines the test with ListHost, whose state, window, key sender and log the tests use. A test
// changes a parameter set and hands it over again through set, as a rebuilding host would.
class Navigator : public testing::Test, public ListHost {
 protected:
  void set(KeyboardListNavigator p) {
    // Copied first, because the next line moves p away.
    current = p;
    state->setNavigator(std::move(p));
  }
  KeyboardListNavigator current;
};

TEST_F(Navigator, MovesByRowsPagesAndClamps) {
  set(params(25));
  showWindow();
  state->move(3);
  // A page is 10 rows in a single column: 3 + 10 = 13.
  EXPECT_TRUE(key(Qt::Key_PageDown));
  EXPECT_EQ(state->highlightedIndex(), 13);
  // move takes an index, not a distance, so −5 and 999 clamp to the first and last item.
  state->move(-5);
  EXPECT_EQ(state->highlightedIndex(), 0);
  state->move(999);
  EXPECT_EQ(state->highlightedIndex(), 24);
  state->move(3);
  EXPECT_TRUE(key(Qt::Key_Right));
  EXPECT_EQ(state->highlightedIndex(), 4);
  EXPECT_TRUE(key(Qt::Key_Left));
  EXPECT_EQ(state->highlightedIndex(), 3);

  KeyboardListNavigator grid = params(25);
  grid.columnCount = 3;
  set(grid);
  // With three columns a page is four whole rows, 4 + 12 = 16, which keeps the highlight in the
  // same column.
  state->move(4);
  key(Qt::Key_PageDown);
  EXPECT_EQ(state->highlightedIndex(), 16);
  state->move(22);
  // 22 + 3 = 25 lies past the end. The highlight goes to the last item, 24, instead of staying
  // put.
  key(Qt::Key_Down);
  EXPECT_EQ(state->highlightedIndex(), 24);
}

TEST_F(Navigator, AnUnchangedIndexCallsNoHighlightChangeButStillReveals) {
  KeyboardListNavigator p = params(100);
  set(p);
  showWindow();
  state->move(60);
  // Lets the first move finish, so that what follows comes from the second one alone.
  nextTurn();
  log.clear();
  // Scrolls item 60 out of sight while it stays highlighted. Moving to it again must bring it
  // back.
  state->view()->jumpTo(0);
  state->move(60);
  EXPECT_TRUE(log.isEmpty());
  nextTurn();
  EXPECT_GT(state->view()->offset(), 0);
}

TEST_F(Navigator, AnEmptyListIsANoOpAndPassesKeysOn) {
  KeyboardListNavigator p = params(0);
  // Set so that Delete is refused because the list is empty and not for want of a callback.
  p.onDelete = [this](int i) { log << u"delete %1"_s.arg(i); };
  set(p);
  for (Qt::Key k : {Qt::Key_Down, Qt::Key_Return, Qt::Key_Delete}) EXPECT_FALSE(key(k));
  state->move(3);
  state->openSelected();
  state->deleteSelected();
  nextTurn();
  // The index is 0 on an empty list too, so it does not prove that an item exists.
  EXPECT_EQ(state->highlightedIndex(), 0);
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(Navigator, KeyTable) {
  ListMultiSelection selection;
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers held;
    // A held key is treated differently by key: Enter opens again, while Ctrl+A is consumed
    // without selecting.
    bool repeat;
    // Whether the list has a selection changes what Ctrl+A and the Shift keys mean.
    bool withSelection;
    bool handled;
    int highlight;  // after, from 3
    QStringList log;
    int selected = 0;
  };
  // Ctrl with Up, Down or Return is passed on, but Ctrl+Home still moves, and Alt and Meta do not
  // stop Down. Shift+Down with a selection takes items 3 and 4, hence 2 selected. Shift+Right with
  // a selection is handled yet stays at 3 in this single column; without one it is a plain move to
  // 4. Shift+PageUp moves to 0 and selects nothing.
  const std::vector<Case> cases = {
      {Qt::Key_Down, Qt::ControlModifier, false, false, false, 3, {}},
      {Qt::Key_Up, Qt::ControlModifier, false, false, false, 3, {}},
      {Qt::Key_Return, Qt::ControlModifier, false, false, false, 3, {}},
      {Qt::Key_Home, Qt::ControlModifier, false, false, true, 0, {u"highlight 0"_s}},
      {Qt::Key_Down, Qt::AltModifier | Qt::MetaModifier, false, false, true, 4, {u"highlight 4"_s}},
      {Qt::Key_A, Qt::ControlModifier, false, true, true, 3, {}, 10},
      {Qt::Key_A, Qt::ControlModifier, true, true, true, 3, {}, 0},
      {Qt::Key_A, Qt::ControlModifier, false, false, false, 3, {}},
      {Qt::Key_A, Qt::NoModifier, false, true, false, 3, {}},
      {Qt::Key_Return, Qt::NoModifier, false, false, true, 3, {u"open 3"_s}},
      {Qt::Key_Enter, Qt::NoModifier, true, false, true, 3, {u"open 3"_s}},
      {Qt::Key_Right, Qt::ShiftModifier, false, true, true, 3, {}},
      {Qt::Key_Right, Qt::ShiftModifier, false, false, true, 4, {u"highlight 4"_s}},
      {Qt::Key_Down, Qt::ShiftModifier, false, true, true, 4, {u"highlight 4"_s}, 2},
      {Qt::Key_End, Qt::NoModifier, false, false, true, 9, {u"highlight 9"_s}},
      {Qt::Key_PageUp, Qt::ShiftModifier, false, true, true, 0, {u"highlight 0"_s}},
      {Qt::Key_F, Qt::NoModifier, false, false, false, 3, {}},
  };
  for (const Case& c : cases) {
    // The selection and the state are shared by all rows, so each starts with nothing selected and
    // the highlight back at 3.
    selection.clear();
    KeyboardListNavigator p = params(10);
    if (c.withSelection) p.selection = &selection;
    set(p);
    state->move(3);
    // Drops the highlight call that returning to 3 may have caused.
    log.clear();
    EXPECT_EQ(key(c.key, c.held, c.repeat), c.handled) << c.key << " " << c.held;
    EXPECT_EQ(state->highlightedIndex(), c.highlight) << c.key << " " << c.held;
    nextTurn();
    EXPECT_EQ(log, c.log) << c.key << " " << c.held;
    EXPECT_EQ(selection.length(), c.selected) << c.key << " " << c.held;
  }
}

TEST_F(Navigator, ArrowCallbacksReplaceMovesAndDoNothingOnRepeat) {
  KeyboardListNavigator p = params(10);
  p.onArrowRight = [this](int i) { log << u"right %1"_s.arg(i); };
  p.onArrowLeft = [this] { log << u"left"_s; };
  set(p);
  state->move(2);
  log.clear();
  EXPECT_TRUE(key(Qt::Key_Right));
  // The repeat is consumed without a second callback. Passing it on would let a held key act
  // elsewhere, and moving would change the highlight.
  EXPECT_TRUE(key(Qt::Key_Right, Qt::NoModifier, true));
  EXPECT_TRUE(key(Qt::Key_Left));
  EXPECT_EQ(log, QStringList({u"right 2"_s, u"left"_s}));
  EXPECT_EQ(state->highlightedIndex(), 2);
}

TEST_F(Navigator, DeleteNeedsOnDeleteNoVetoAndAKeyDown) {
  ListMultiSelection selection;
  bool veto = false;
  // The veto reads the local flag at each key press, so changing the flag is enough to switch it.
  new DeleteKeyVeto(&window, [&] { return veto; });
  KeyboardListNavigator p = params(10);
  p.selection = &selection;
  // A handler for the selected items does not make the Delete key work while nothing is selected,
  // as the first check shows.
  p.onDeleteSelected = [this](const QList<ListItemId>& ids) { log << u"delete %1 ids"_s.arg(ids.size()); };
  set(p);
  state->move(4);
  log.clear();
  EXPECT_FALSE(key(Qt::Key_Delete));
  // set takes a copy, so the changed parameters must be handed over again to have an effect.
  p.onDelete = [this](int i) { log << u"delete %1"_s.arg(i); };
  set(p);
  veto = true;
  EXPECT_FALSE(key(Qt::Key_Delete));
  veto = false;
  // A held Delete is not consumed, unlike a held arrow, and removes nothing.
  EXPECT_FALSE(key(Qt::Key_Delete, Qt::NoModifier, true));
  EXPECT_TRUE(key(Qt::Key_Delete, Qt::ControlModifier));
  EXPECT_EQ(log, QStringList({u"delete 4"_s}));
}

TEST_F(Navigator, DeleteSelectedPassesACopyOfTheIdsInSelectionOrder) {
  ListMultiSelection selection;
  QList<ListItemId> got;
  KeyboardListNavigator p = params(10);
  p.selection = &selection;
  p.itemIdentity = [](int i) { return std::optional<ListItemId>(u"id-%1"_s.arg(i)); };
  // The handler empties the list it was given. The selection must still hold both ids afterwards.
  p.onDeleteSelected = [&](QList<ListItemId> ids) {
    got = ids;
    ids.clear();
  };
  set(p);
  selection.toggle(u"id-7"_s);
  selection.toggle(u"id-2"_s);
  state->deleteSelected();
  // The order is that of the toggles, 7 before 2, not that of the list.
  EXPECT_EQ(got, QList<ListItemId>({u"id-7"_s, u"id-2"_s}));
  EXPECT_EQ(selection.length(), 2);
}

TEST_F(Navigator, TracksTheHighlightedItemByIdentity) {
  QStringList ids;
  for (int i = 0; i < 10; ++i) ids << u"s%1"_s.arg(i);
  // The identity function reads ids live, but the item count is fixed when the parameters are
  // built. After each change to ids they have to be built and set again.
  const auto withIds = [&] {
    KeyboardListNavigator p = params(static_cast<int>(ids.size()));
    p.itemIdentity = [&ids](int i) { return std::optional<ListItemId>(ids.value(i)); };
    return p;
  };
  set(withIds());
  showWindow();
  state->move(5);
  nextTurn();
  log.clear();
  // Every item moves down by one, so s5 is now at 6 and the highlight follows it.
  ids.insert(0, u"new"_s);
  set(withIds());
  EXPECT_EQ(state->highlightedIndex(), 6);
  EXPECT_TRUE(log.isEmpty());  // not inside the rebuild
  nextTurn();
  EXPECT_EQ(log, QStringList({u"highlight 6"_s}));

  // The highlighted item goes: the index stays, the identity is the next's.
  log.clear();
  ids.removeAt(6);
  set(withIds());
  EXPECT_EQ(state->highlightedIndex(), 6);
  EXPECT_EQ(*state->highlightedIdentity(), ListItemId(u"s6"_s));
  nextTurn();
  // Index 6 now means s6 instead of s5, but the number did not change, so no callback is made.
  EXPECT_TRUE(log.isEmpty());

  // The last item goes while highlighted: clamped, told at once.
  state->move(9);
  log.clear();
  ids.removeLast();
  set(withIds());
  EXPECT_EQ(state->highlightedIndex(), 8);
  EXPECT_EQ(log, QStringList({u"highlight 8"_s}));

  ids.clear();
  set(withIds());
  EXPECT_EQ(state->highlightedIndex(), 0);
  // The missing identity tells an empty list from one whose first item is highlighted.
  EXPECT_FALSE(state->highlightedIdentity());
}

TEST_F(Navigator, WithoutIdentitiesTheIndexIsClampedOnlyOnACountChange) {
  set(params(10));
  state->move(7);
  set(params(10));
  // An equal count gives no hint that items changed, so 7 stays. With five items it is cut to 4.
  EXPECT_EQ(state->highlightedIndex(), 7);
  set(params(5));
  EXPECT_EQ(state->highlightedIndex(), 4);
}

TEST_F(Navigator, OpensOnTheListAsRebuiltAndNotAfterDestruction) {
  set(params(10));
  state->move(9);
  log.clear();
  // The rebuild is only queued here, so Return arrives while the list still has ten items and the
  // highlight is at 9.
  scheduleHostRebuild(&window, [this] { set(params(7)); });
  EXPECT_TRUE(isHostRebuildPending(state));
  // The key is reported as handled at once, although the opening waits for the rebuild.
  EXPECT_TRUE(key(Qt::Key_Return));
  EXPECT_TRUE(log.isEmpty());
  nextTurn();
  // The rebuild clamps the highlight to 6 first, and the opening then uses that index. Opening 9
  // would name an item that is gone.
  EXPECT_EQ(log, QStringList({u"highlight 6"_s, u"open 6"_s}));
  EXPECT_FALSE(isHostRebuildPending(state));

  log.clear();
  // An empty rebuild is enough to postpone the opening, which must be dropped when the state is
  // deleted before it runs.
  scheduleHostRebuild(&window, [] {});
  key(Qt::Key_Return);
  delete state;
  nextTurn();
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(Navigator, RejectsBadParametersByName) {
  KeyboardListNavigator p = params(3);
  p.columnCount = 0;
  // Caught by hand because the text must name the wrong parameter, which EXPECT_THROW does not
  // look at.
  try {
    state->setNavigator(p);
    FAIL() << "no error";
  } catch (const ArgumentError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"columnCount"_s));
  }
  // Valid again, so the next error can only come from the column-major setting.
  p.columnCount = 1;
  p.columnMajor = true;
  EXPECT_THROW(state->setNavigator(p), ArgumentError);
}

TEST_F(Navigator, AThrowingCallbackIsLoggedAndTheKeyStillHandled) {
  KeyboardListNavigator p = params(10);
  p.onHighlightChanged = [](int) { throw std::runtime_error("boom"); };
  set(p);
  showWindow();
  EXPECT_TRUE(key(Qt::Key_Down));
  // The highlight has moved although its callback threw, and the exception did not leave the key
  // handler.
  EXPECT_EQ(state->highlightedIndex(), 1);
  nextTurn();
}

TEST_F(Navigator, TeardownKeepsTheHostsFocusNodeAndDropsTheGhost) {
  // The window owns the node. The weak pointer shows whether the state deleted it along with
  // itself.
  QPointer<FocusNode> hostNode = new FocusNode(&window);
  KeyboardListNavigator p = params(10);
  p.focusNode = hostNode;
  p.columnMajor = true;
  p.itemExtent = 40;
  p.onReorder = [this](int a, int b) { log << u"reorder %1 %2"_s.arg(a).arg(b); };
  p.onReorderEnd = [this](int i) { log << u"end %1"_s.arg(i); };
  set(p);
  showWindow();
  // With rows of 40, y = 50 falls into row 1, the row being pressed.
  state->columnDrag().press(1, state->mapToGlobal(QPoint(30, 50)));
  QPointer<QWidget> ghost = state->columnDrag().ghost();
  // Required first, since a ghost that never existed would pass the null check at the end.
  ASSERT_TRUE(ghost);
  EXPECT_EQ(timers.pending(), 1);
  log.clear();
  // Deletes the state in the middle of a drag. The ghost and the timer must go, and neither
  // reorder callback may run.
  delete state;
  nextTurn();
  EXPECT_TRUE(ghost.isNull());
  EXPECT_EQ(timers.pending(), 0);
  EXPECT_FALSE(hostNode.isNull());
  EXPECT_TRUE(log.isEmpty());
}

}  // namespace
