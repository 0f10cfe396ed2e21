// Routing of list keys from a search field, and the multi-select picker
// keys.
#include "ui/lists/search_list_keys.h"
#include "keyboard/keyboard_test_support.h"
#include "lists_test_support.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// A search field above a navigator of 12 items, item 4 highlighted.
class SearchList : public testing::Test, public ListHost {
 protected:
  // The caret is set to 1, inside "abc", so that a shift in either direction would show when a
  // test reads it back.
  void SetUp() override {
    field = new QLineEdit(&window);
    field->setText(u"abc"_s);
    window.layout()->addWidget(field);
    button = new QPushButton(u"Filter"_s, &window);
    window.layout()->addWidget(button);
    configure(1, false);
    showWindow();
    field->setFocus();
    field->setCursorPosition(1);
  }
  // Installs a fresh navigator over 12 items and puts the highlight back on 4, so a test can call
  // it midway and count from 4 again. The fixture's selection is attached only on request and is
  // not cleared here.
  void configure(int columns, bool withSelection) {
    KeyboardListNavigator p = params(12);
    p.columnCount = columns;
    if (withSelection) p.selection = &selection;
    state->setNavigator(p);
    state->move(4);
  }
  // Hands one event straight to the interceptor instead of sending it through Qt, so a declined
  // key never reaches the field. The modifiers go into both the keyboard state and the event so
  // that the two agree, and the state is reset before returning, so no modifier leaks into the
  // next call.
  bool route(Qt::Key key, Qt::KeyboardModifiers held = Qt::NoModifier, bool grid = false,
             QEvent::Type type = QEvent::KeyPress) {
    keyboard.held = held;
    SearchListKeys routing;
    routing.isActive = [this] { return active; };
    // A null navigator stands for a list that is not built yet; the router must then decline the
    // key.
    routing.navigatorOf = [this]() -> KeyboardListNavigatorState* { return built ? state : nullptr; };
    routing.isSearchFocused = [this] { return searchFocused; };
    routing.grid = grid;
    // Left unset unless the test gave a handler, so the other tests also cover routing without
    // one.
    if (onKey) routing.onKey = onKey;
    const bool handled = interceptSearchListKeys(*keyEvent({key, held}, type), routing);
    keyboard.held = Qt::NoModifier;
    return handled;
  }

  QLineEdit* field = nullptr;
  QPushButton* button = nullptr;
  ListMultiSelection selection;
  bool active = true;
  bool built = true;
  bool searchFocused = true;
  std::function<bool(const QKeyEvent&)> onKey;
};

TEST_F(SearchList, FromTheFieldTheListMovesAndTheCaretKeysStay) {
  struct Case {
    Qt::Key key;
    bool handled;
    int highlight;
  };
  // Each case starts again from 4. Paging stops at the ends, at 11 and 0 for 12 items, while the
  // caret keys and letters are declined and leave the highlight alone.
  for (const Case& c : std::vector<Case>{{Qt::Key_Down, true, 5},
                                         {Qt::Key_Up, true, 3},
                                         {Qt::Key_PageDown, true, 11},
                                         {Qt::Key_PageUp, true, 0},
                                         {Qt::Key_Left, false, 4},
                                         {Qt::Key_Right, false, 4},
                                         {Qt::Key_Home, false, 4},
                                         {Qt::Key_End, false, 4},
                                         {Qt::Key_A, false, 4}}) {
    state->move(4);
    EXPECT_EQ(route(c.key), c.handled) << c.key;
    EXPECT_EQ(state->highlightedIndex(), c.highlight) << c.key;
  }
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->cursorPosition(), 1);
}

TEST_F(SearchList, WithTheFocusOnAButtonOfTheGroupHomeEndAndGridArrowsMove) {
  button->setFocus();
  EXPECT_TRUE(route(Qt::Key_End));
  EXPECT_EQ(state->highlightedIndex(), 11);
  EXPECT_TRUE(route(Qt::Key_Home));
  EXPECT_EQ(state->highlightedIndex(), 0);
  EXPECT_FALSE(route(Qt::Key_Right));  // a plain list
  // The highlight is back on 4 here, so Right in the grid gives 5.
  configure(3, false);
  EXPECT_TRUE(route(Qt::Key_Right, Qt::NoModifier, true));
  EXPECT_EQ(state->highlightedIndex(), 5);
  // With a selection attached, Shift+Right counts as handled even in a plain list, yet the
  // highlight stays on 4 and nothing gets selected.
  configure(1, true);
  EXPECT_TRUE(route(Qt::Key_Right, Qt::ShiftModifier));  // consumed, nothing done
  EXPECT_EQ(state->highlightedIndex(), 4);
  EXPECT_TRUE(selection.isEmpty());
}

TEST_F(SearchList, RoutingLimits) {
  // Shift+Down without a selection and Ctrl+Down act as Down.
  EXPECT_TRUE(route(Qt::Key_Down, Qt::ShiftModifier));
  // Two steps from 4, one with Shift and one with Ctrl, end on 6.
  EXPECT_TRUE(route(Qt::Key_Down, Qt::ControlModifier));
  EXPECT_EQ(state->highlightedIndex(), 6);
  configure(1, true);
  EXPECT_TRUE(route(Qt::Key_Down, Qt::ShiftModifier));
  // One step from 4 to 5 selects two items, so the item the step started from counts too.
  EXPECT_EQ(selection.length(), 2);
  EXPECT_TRUE(route(Qt::Key_PageDown, Qt::ShiftModifier));
  EXPECT_EQ(state->highlightedIndex(), 11);
  EXPECT_EQ(selection.length(), 2);  // pages never extend

  // From here one condition at a time is broken and then restored, so each refusal has a single
  // cause.
  EXPECT_FALSE(route(Qt::Key_Down, Qt::NoModifier, false, QEvent::KeyRelease));
  active = false;
  EXPECT_FALSE(route(Qt::Key_Down));
  active = true;
  built = false;
  EXPECT_FALSE(route(Qt::Key_Down));
  built = true;

  // With the focus in the list the list handles its own keys.
  searchFocused = false;
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_Home, Qt::Key_Return}) EXPECT_FALSE(route(key)) << key;
  // The caller's handler is still asked while the search field lacks the focus: Return is taken by
  // it, and Down, which it refuses, is not routed to the list either.
  onKey = [](const QKeyEvent& e) { return e.key() == Qt::Key_Return; };
  EXPECT_TRUE(route(Qt::Key_Return));
  EXPECT_FALSE(route(Qt::Key_Down));
  searchFocused = true;
  onKey = [](const QKeyEvent&) { return true; };
  const int before = state->highlightedIndex();
  EXPECT_TRUE(route(Qt::Key_Up));
  EXPECT_EQ(state->highlightedIndex(), before);  // the caller took it first
}

// One row of the table: the key event, the picker's state, and what should follow. An empty effect
// means that no callback may run, which is checked apart from the return value.
struct PickerCase {
  Qt::Key key;
  Qt::KeyboardModifiers held;
  bool repeat;
  bool listFocus;
  bool searchFocus;
  bool enterCommits;
  bool hasSelection;
  bool handled;
  QString effect;
};

TEST(MultiSelectPickerKeys, Table) {
  // The keyboard comes first because the scope is built on it; C++ then destroys the scope before
  // the keyboard.
  FakeKeyboardState keyboard;
  ScopedKeyboardState keys(keyboard);
  // Plain Enter confirms only when enterCommits and hasSelection both hold. Otherwise it toggles
  // from the search field, and with the focus in the list and enterCommits off it is declined.
  // Space toggles from the list but stays a typed character in the field. Ctrl+Enter confirms with
  // no focus and no selection, and held-down repeats of Space or Ctrl+A do nothing.
  const std::vector<PickerCase> cases = {
      {Qt::Key_A, Qt::ControlModifier, false, false, true, false, false, true, u"all b,c"_s},
      {Qt::Key_A, Qt::NoModifier, false, false, true, false, false, false, {}},
      {Qt::Key_Return, Qt::ControlModifier, false, false, false, false, false, true, u"confirm"_s},
      {Qt::Key_Enter, Qt::NoModifier, false, false, true, true, true, true, u"confirm"_s},
      {Qt::Key_Return, Qt::NoModifier, false, true, false, true, true, true, u"confirm"_s},
      {Qt::Key_Return, Qt::NoModifier, false, false, true, true, false, true, u"toggle 1 of 2"_s},
      {Qt::Key_Return, Qt::NoModifier, false, false, true, false, true, true, u"toggle 1 of 2"_s},
      {Qt::Key_Return, Qt::NoModifier, false, true, false, false, false, false, {}},
      {Qt::Key_Space, Qt::NoModifier, false, true, false, false, false, true, u"toggle 1 of 2"_s},
      {Qt::Key_Space, Qt::NoModifier, false, false, true, false, false, false, {}},
      {Qt::Key_Space, Qt::NoModifier, true, true, false, false, false, false, {}},
      {Qt::Key_A, Qt::ControlModifier, true, false, true, false, false, false, {}},
  };
  for (const PickerCase& c : cases) {
    QString effect;
    MultiSelectPickerKeys<QString> picker;
    // Index 1 of the two visible items explains the expected "toggle 1 of 2"; a missing index
    // would read -1.
    picker.highlightedIndex = 1;
    picker.listHasFocus = c.listFocus;
    picker.searchHasFocus = c.searchFocus;
    picker.enterCommits = c.enterCommits;
    picker.hasSelection = c.hasSelection;
    picker.visibleItems = {u"b"_s, u"c"_s};
    picker.onConfirm = [&] { effect = u"confirm"_s; };
    picker.onSelectAll = [&](const QList<QString>& items) { effect = u"all "_s + items.join(u','); };
    picker.onToggle = [&](std::optional<int> i, const QList<QString>& items) {
      effect = u"toggle %1 of %2"_s.arg(i.value_or(-1)).arg(items.size());
    };
    keyboard.held = c.held;
    EXPECT_EQ(multiSelectPickerKeys(*keyEvent({c.key, c.held, {}, c.repeat}), picker), c.handled) << c.key;
    EXPECT_EQ(effect, c.effect) << c.key;
    // The release of the same key must be declined in every row, also where the press was handled.
    EXPECT_FALSE(multiSelectPickerKeys(*keyEvent({c.key, c.held}, QEvent::KeyRelease), picker));
  }
}

}  // namespace
