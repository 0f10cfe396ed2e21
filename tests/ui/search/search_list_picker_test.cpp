// The search list picker over the real list navigator: query, items and
// views, the key routing between field and list, and its frame.
#include "ui/search/search_list_picker_dialog.h"

#include "core/errors.h"
#include "picker_test_support.h"
#include "ui/dialog_route.h"
#include "ui/dialog_test_support.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/virtual_list_view.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/widgets/icon_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Opens a picker dialog over a page, feeds it lists through a stream controller, sends keys to its
// field or list, and compares the state of the picker with what its callbacks recorded. The
// fixture supplies a ready spec, which a test may alter before handing it to open(); from then on
// lists arrive through `items`, while the callbacks fill `outcomes` and `told`. Tests wait with
// settle() where frames or focus changes must run first, and leave the wait out where an update
// has to be immediate.
const Key kDown{Qt::Key_Down};
const Key kLeft{Qt::Key_Left};
const Key kRight{Qt::Key_Right};

// GoogleTest builds a fresh fixture for each test, so the recordings start empty. The spec's
// callbacks capture `this` and write into these members, so the fixture has to outlive any dialog
// that can still call them.
class Pickers : public DialogWindow {
 protected:
  // A spec over the controller's lists with the substring filter, the
  // test's list and an empty view "picker-empty"; records confirm, cancel
  // and each query told.
  SearchListPickerSpec<QString> spec() {
    SearchListPickerSpec<QString> s;
    s.title = u"Add to setlist"_s;
    s.searchHint = u"Search songs"_s;
    // The picker listens to the controller's stream, so a test chooses when a list arrives,
    // including not at all.
    s.items = items.stream();
    s.filter = substringFilter;
    // Opening an item is recorded as "open " and its name, in the same list as confirm and cancel;
    // comparing the whole list therefore also shows that nothing else fired.
    s.listBuilder = pickerListBuilder([this](const QString& item) { outcomes << u"open "_s + item; });
    s.emptyBuilder = [](QWidget* existing, QWidget*, const QList<QString>&) -> QWidget* {
      // The text does not depend on the items, so the label is reused as it is.
      if (existing) return existing;
      auto* empty = new QLabel(u"No songs match"_s);
      empty->setObjectName(u"picker-empty"_s);
      return empty;
    };
    s.onConfirm = [this] { outcomes << u"confirm"_s; };
    s.onCancel = [this] { outcomes << u"cancel"_s; };
    s.onQueryChanged = [this](const QString& q) { told << q; };
    s.confirmLabel = u"Add"_s;
    return s;
  }

  // The builder moves out of `s` by reference, and `s` ends with this call, so the builder has to
  // run before open() returns. The returned pointer belongs to the open dialog and is of no use
  // once that has closed.
  SearchListPickerDialog<QString>* open(SearchListPickerSpec<QString> s) {
    tasks.push_back(showDialogRoute<bool>(home, [this, &s](DialogCloser<bool> closer) {
      // Kept so that a test can close the dialog from outside, with no key or button.
      closer_ = std::make_unique<DialogCloser<bool>>(closer);
      return new SearchListPickerDialog<QString>(std::move(s));
    }));
    // Read before the wait, straight after the call: the route must be on the navigator by then.
    auto* route = static_cast<DialogRoute*>(navigator->currentRoute());
    settle();
    return static_cast<SearchListPickerDialog<QString>*>(route->dialog());
  }

  // Lets the first frame paint and its follow-up steps run.
  static void settle() {
    for (int i = 0; i < 5; ++i) QTest::qWait(5);
  }

  // Gives null when the picker has no search field, which the hidden-search test relies on.
  static QLineEdit* input(QWidget* picker) { return picker->findChild<QLineEdit*>(u"search-input"_s); }
  // Gives null until the list builder has run, so tests assert on it before using it where the
  // empty view may be showing.
  static KeyboardListNavigatorState* list(QWidget* picker) {
    return picker->findChild<KeyboardListNavigatorState*>(u"picker-list"_s);
  }
  static void type(QWidget* target, const QString& text) { QTest::keyClicks(target, text); }

  StreamController<QList<QString>> items;
  QStringList outcomes;
  QStringList told;
  std::vector<QCoro::Task<std::optional<bool>>> tasks;
  std::unique_ptr<DialogCloser<bool>> closer_;
};

// One typed text has three forms: the field keeps "  Word  " as typed, the owner is told "Word",
// and the filter's query is "word". Only the last told value is compared, since the text arrives
// key by key.
TEST_F(Pickers, Query_TypedWithCapitalsAndSpaces_IsTrimmedLowerCaseAndToldTrimmed) {
  auto* dialog = open(spec());
  ASSERT_EQ(QApplication::focusWidget(), input(dialog)) << "the field takes the focus after the first frame";
  type(input(dialog), u"  Word  "_s);
  EXPECT_EQ(dialog->picker()->query(), u"word"_s);
  ASSERT_FALSE(told.isEmpty());
  EXPECT_EQ(told.last(), u"Word"_s);
  EXPECT_EQ(dialog->picker()->controller()->text(), u"  Word  "_s);
}

// namedItems counts from 0, so twelve items are Song 0 to Song 11, and "song 1" leaves Song 1,
// Song 10 and Song 11. The list comes after opening, so the initial query must still apply to a
// late list.
TEST_F(Pickers, InitialQuery_StartsTheFieldAndTheFilter) {
  auto s = spec();
  s.initialQuery = u" Song 1 "_s;
  auto* dialog = open(std::move(s));
  items.add(namedItems(12));
  EXPECT_EQ(input(dialog)->text(), u" Song 1 "_s);
  EXPECT_EQ(dialog->picker()->query(), u"song 1"_s);
  EXPECT_EQ(dialog->picker()->visibleItems(), (QList<QString>{u"Song 1"_s, u"Song 10"_s, u"Song 11"_s}));
  EXPECT_TRUE(told.isEmpty()) << "the start is no change";
}

// Goes through the three states in order: no list yet, a list that grows from 3 to 5, and a query
// that nothing matches.
TEST_F(Pickers, Items_LatestListShown_EmptyBeforeTheFirst) {
  auto* dialog = open(spec());
  auto* picker = dialog->picker();
  EXPECT_TRUE(picker->visibleItems().isEmpty());
  ASSERT_NE(picker->findChild<QLabel*>(u"picker-empty"_s), nullptr);
  EXPECT_FALSE(picker->showsList());

  items.add(namedItems(3));
  settle();
  ASSERT_NE(list(picker), nullptr);
  EXPECT_EQ(list(picker)->itemCount(), 3);
  // No wait follows, so the second list has to reach the navigator during add() itself.
  items.add(namedItems(5));
  EXPECT_EQ(list(picker)->itemCount(), 5) << "a new list redraws";

  type(input(dialog), u"zzz"_s);
  settle();
  EXPECT_FALSE(picker->showsList());
  EXPECT_TRUE(picker->contentView()->isVisible());
  EXPECT_EQ(picker->contentView()->objectName(), u"picker-empty"_s);
}

// No list is ever added, yet the list is built with 0 rows and the empty builder's label does not
// exist.
TEST_F(Pickers, Empty_WithShowListWhenEmpty_ShowsTheListWithNoRows) {
  auto s = spec();
  s.showListWhenEmpty = true;
  auto* dialog = open(std::move(s));
  EXPECT_TRUE(dialog->picker()->showsList());
  ASSERT_NE(list(dialog), nullptr);
  EXPECT_EQ(list(dialog)->itemCount(), 0);
  EXPECT_EQ(dialog->findChild<QLabel*>(u"picker-empty"_s), nullptr);
}

// Of Song 0 to Song 19, those holding a 1 are Song 1 and Song 10 to Song 19, which gives "11 of
// 20" and shows that the header gets both the full and the filtered list.
TEST_F(Pickers, Header_StandsRightAlignedAboveTheList_AndIsToldBothLists) {
  auto s = spec();
  QString lastCounts;
  s.headerBuilder = [&lastCounts](QWidget* existing, QWidget*, const QList<QString>& all,
                                  const QList<QString>& visible) -> QWidget* {
    auto* label = existing ? static_cast<QLabel*>(existing) : new QLabel;
    label->setObjectName(u"picker-header"_s);
    lastCounts = u"%1 of %2"_s.arg(visible.size()).arg(all.size());
    label->setText(lastCounts);
    return label;
  };
  auto* dialog = open(std::move(s));
  items.add(namedItems(20));
  type(input(dialog), u"1"_s);
  settle();
  EXPECT_EQ(lastCounts, u"11 of 20"_s);
  QWidget* header = dialog->picker()->headerView();
  ASSERT_NE(header, nullptr);
  QWidget* content = list(dialog);
  // Both rectangles are mapped into the dialog, since positions under different parents can't be
  // compared directly.
  const QRect h(header->mapTo(dialog, QPoint()), header->size());
  const QRect l(content->mapTo(dialog, QPoint()), content->size());
  EXPECT_LE(h.bottom(), l.top());
  EXPECT_EQ(h.right(), l.right()) << "right-aligned over the list";
  EXPECT_LT(h.width(), l.width());
}

// A window 260 high can't hold the 300 asked for, so the body must shrink and the dialog's surface
// must still end inside the dialog.
TEST_F(Pickers, BodyHeight_IsTheGivenHeight_AtMostWhatTheWindowHas) {
  auto s = spec();
  s.height = 300;
  auto* dialog = open(std::move(s));
  EXPECT_EQ(dialog->picker()->height(), 300);
  resizeWindow(800, 260);
  EXPECT_LT(dialog->picker()->height(), 260);
  EXPECT_LE(dialog->surface()->geometry().bottom(), dialog->height());
}

// A single Down does two things: the highlight goes from 0 to 1 and the focus moves from the field
// to the list. The second Down is sent to the focused widget, so it tests the list's own handling.
TEST_F(Pickers, DownInTheField_MovesTheHighlightAndTheFocusIntoTheList) {
  auto* dialog = open(spec());
  items.add(namedItems(8));
  settle();
  ASSERT_EQ(list(dialog)->highlightedIndex(), 0);
  press(input(dialog), kDown);
  EXPECT_EQ(list(dialog)->highlightedIndex(), 1);
  EXPECT_TRUE(dialog->picker()->listFocusNode()->hasFocus());
  press(QApplication::focusWidget(), kDown);
  EXPECT_EQ(list(dialog)->highlightedIndex(), 2) << "the list goes on by its own keys";
}

// The caret goes from 4 to 2 with two Lefts and to 3 with one Right, while the highlight stays on
// 0 and the focus in the field.
TEST_F(Pickers, LeftAndRightInTheField_MoveTheCaret_NotTheList) {
  auto* dialog = open(spec());
  items.add(namedItems(8));
  type(input(dialog), u"song"_s);
  settle();
  ASSERT_EQ(input(dialog)->cursorPosition(), 4);
  press(input(dialog), kLeft);
  press(input(dialog), kLeft);
  EXPECT_EQ(input(dialog)->cursorPosition(), 2);
  press(input(dialog), kRight);
  EXPECT_EQ(input(dialog)->cursorPosition(), 3);
  EXPECT_EQ(list(dialog)->highlightedIndex(), 0);
  EXPECT_EQ(QApplication::focusWidget(), input(dialog));
}

// The owner's handler returns false, so it would not hold the key back; its count of 0 shows that
// Ctrl+Enter is handled before the owner is asked. The lack of an "open" entry shows that the list
// did not act on it.
TEST_F(Pickers, CtrlEnterInTheField_ConfirmsAndNeverReachesTheList) {
  auto s = spec();
  int ownerKeys = 0;
  s.onKey = [&ownerKeys](const QKeyEvent&, const SearchListPickerKey<QString>&) {
    ++ownerKeys;
    return false;
  };
  auto* dialog = open(std::move(s));
  items.add(namedItems(4));
  settle();
  press(input(dialog), kCtrlEnter);
  EXPECT_EQ(outcomes, QStringList{u"confirm"_s});
  EXPECT_EQ(ownerKeys, 0);
  EXPECT_EQ(list(dialog)->highlightedIndex(), 0);
}

// The expected field width is worked out from the dialog's own width class, so the field must fill
// the whole width that class allows.
TEST_F(Pickers, Frame_IsCtrlEnterWithCancel_NoScrollbar_FieldAsWideAsTheClass) {
  auto* dialog = open(spec());
  EXPECT_EQ(dialog->spec().confirmKey, DialogConfirmKey::ctrlEnter);
  EXPECT_EQ(dialog->spec().cancelLabel, u"Cancel"_s);
  EXPECT_FALSE(dialog->spec().showScrollbar);
  EXPECT_EQ(dialog->findChild<QScrollArea*>(u"dialog-scroll"_s), nullptr);
  auto* field = dialog->picker()->searchField();
  EXPECT_EQ(field->width(), *QvDialog::resolvedWidth(dialog, QvDialogWidth::picker));
  EXPECT_EQ(field->height(), 44);

  // Esc in the field cancels, as in every dialog.
  press(input(dialog), Key{Qt::Key_Escape});
  EXPECT_EQ(outcomes, QStringList{u"cancel"_s});
}

// The constructor itself must throw, so no dialog route is needed.
TEST_F(Pickers, NoWidthClass_IsAnArgumentError) {
  auto s = spec();
  s.width = QvDialogWidth::intrinsic;
  EXPECT_THROW(SearchListPickerDialog<QString>{s}, ArgumentError);
}

// Each F2 records the highlight, the two focus flags as 1 or 0, and the items. The first comes
// before any list, so the highlight is "none"; the second has the first match highlighted from the
// field; the third follows Down, with index 1 and the focus in the list.
TEST_F(Pickers, OnKey_IsToldTheHighlightBothFocusFlagsAndTheVisibleItems) {
  auto s = spec();
  QStringList seen;
  s.onKey = [&seen](const QKeyEvent& event, const SearchListPickerKey<QString>& k) {
    // Returning false passes the letters and Down on to the picker; without that the query and the
    // highlight would not change.
    if (event.key() != Qt::Key_F2) return false;
    seen << u"%1 %2 %3 %4"_s.arg(k.highlightedIndex ? QString::number(*k.highlightedIndex) : u"none"_s)
                .arg(k.searchHasFocus)
                .arg(k.listHasFocus)
                .arg(k.visibleItems.join(u','));
    return true;
  };
  auto* dialog = open(std::move(s));
  press(input(dialog), Key{Qt::Key_F2});
  items.add(namedItems(12));
  type(input(dialog), u"song 1"_s);
  press(input(dialog), Key{Qt::Key_F2});
  press(input(dialog), kDown);
  press(QApplication::focusWidget(), Key{Qt::Key_F2});
  EXPECT_EQ(seen, (QStringList{u"none 1 0 "_s, u"0 1 0 Song 1,Song 10,Song 11"_s, u"1 0 1 Song 1,Song 10,Song 11"_s}));
}

// The title would normally be drawn by the dialog; with the search hidden it remains only as the
// accessible name for assistive tools.
TEST_F(Pickers, HideSearch_HidesFieldAndTitle_TitleStaysTheAccessibleName) {
  auto s = spec();
  s.hideSearch = true;
  auto* dialog = open(std::move(s));
  EXPECT_EQ(input(dialog), nullptr);
  EXPECT_EQ(dialog->picker()->searchField(), nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>(u"dialog-title"_s), nullptr);
  EXPECT_EQ(dialog->accessibleName(), u"Add to setlist"_s);
}

// Typing "ax" sends a press and a release per letter. The owner lets a pass and takes x, so the
// field holds "a", and a count of 2 means one call per press and none for releases.
TEST_F(Pickers, KeyHandler_SeesKeysBeforeTheFocusedWidget_AndGoesWithTheDialog) {
  auto s = spec();
  int ownerKeys = 0;
  s.onKey = [&ownerKeys](const QKeyEvent& event, const SearchListPickerKey<QString>&) {
    ++ownerKeys;
    return event.key() == Qt::Key_X;
  };
  auto* dialog = open(std::move(s));
  type(input(dialog), u"ax"_s);
  EXPECT_EQ(input(dialog)->text(), u"a"_s) << "the owner took x before the field";
  EXPECT_EQ(ownerKeys, 2) << "once per key, however far it bubbles";

  closer_->dismiss();
  settle();
  ASSERT_EQ(navigator->depth(), 1);
  // Reset after the dialog has gone, so any further count would come from a handler that outlived
  // it. The x it used to take must now reach the page field.
  ownerKeys = 0;
  pageField->setFocus();
  type(pageField, u"x"_s);
  EXPECT_EQ(pageField->text(), u"x"_s);
  EXPECT_EQ(ownerKeys, 0);
  EXPECT_EQ(QApplication::focusWidget(), pageField);
}

// The lower picker's owner claims every key it is told of, so "ok" can appear in the upper field
// only if the lower picker is not asked at all.
TEST_F(Pickers, StackedDialog_TheLowerPickerTakesNoKeys) {
  auto s = spec();
  int ownerKeys = 0;
  s.onKey = [&ownerKeys](const QKeyEvent&, const SearchListPickerKey<QString>&) {
    ++ownerKeys;
    return true;
  };
  open(std::move(s));
  tasks.push_back(showDialogRoute<bool>(home, [](DialogCloser<bool>) {
    auto* field = new QLineEdit;
    field->setObjectName(u"upper-field"_s);
    return new QvDialog({.title = u"Upper"_s, .content = field});
  }));
  settle();
  auto* upper = window->findChild<QLineEdit*>(u"upper-field"_s);
  upper->setFocus();
  type(upper, u"ok"_s);
  EXPECT_EQ(upper->text(), u"ok"_s);
  EXPECT_EQ(ownerKeys, 0);
}

TEST_F(Pickers, TapOutsideTheField_HandsTheFocusToTheDialog) {
  auto* dialog = open(spec());
  ASSERT_EQ(QApplication::focusWidget(), input(dialog));
  // The point lies near the surface's corner, away from the search field.
  QTest::mouseClick(dialog->surface(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_FALSE(input(dialog)->hasFocus());
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dialog);
  // Escape is sent to the widget that took over the focus, which must be inside the dialog or the
  // dialog itself for its keys to work.
  press(QApplication::focusWidget(), Key{Qt::Key_Escape});
  EXPECT_EQ(outcomes, QStringList{u"cancel"_s}) << "the dialog's keys still work";
}

// The filter throws for the query "x" alone, so the three items are shown normally first. After
// the failure they stay visible, and a depth of 2, page and dialog, shows that the dialog is still
// open.
TEST_F(Pickers, ThrowingFilter_LogsOneLine_TheDialogAndItsViewsStay) {
  auto s = spec();
  s.filter = [](const QList<QString>& all, const QString& query) {
    if (query == u"x"_s) throw StateError(u"boom"_s);
    return substringFilter(all, query);
  };
  auto* dialog = open(std::move(s));
  items.add(namedItems(3));
  // The capture spans the typing alone and is read without a wait, so the log line has to be
  // written while the key is handled.
  testing::internal::CaptureStderr();
  type(input(dialog), u"x"_s);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("keyboard: rebuild failed: "), std::string::npos) << log;
  EXPECT_EQ(navigator->depth(), 2);
  EXPECT_EQ(dialog->picker()->visibleItems().size(), 3);
  EXPECT_TRUE(dialog->picker()->showsList());
  EXPECT_EQ(told, QStringList{u"x"_s}) << "the query still counts";
}

TEST_F(Pickers, Image_PickerWithItems) {
  auto s = spec();
  s.headerBuilder = [](QWidget* existing, QWidget*, const QList<QString>& all,
                       const QList<QString>& visible) -> QWidget* {
    auto* label = existing ? static_cast<QLabel*>(existing) : new QLabel;
    label->setText(u"%1 of %2 songs"_s.arg(visible.size()).arg(all.size()));
    return label;
  };
  resizeWindow(800, 640);
  auto* dialog = open(std::move(s));
  items.add(namedItems(40));
  // Of Song 0 to Song 39, Song 2 and Song 20 to Song 29 match, 11 in all; Down then moves the
  // highlight to index 1, Song 20.
  type(input(dialog), u"Song 2"_s);
  press(input(dialog), kDown);
  settle();
  EXPECT_EQ(dialog->picker()->visibleItems().size(), 11);
  // The view may have no widget for a row that is not built, so the pointer is checked before the
  // cast to the row type that the list builder creates.
  auto* highlighted = list(dialog)->view()->rowWidget(1);
  ASSERT_NE(highlighted, nullptr);
  EXPECT_EQ(static_cast<PickerRow*>(highlighted)->text(), u"Song 20"_s);
  EXPECT_TRUE(static_cast<PickerRow*>(highlighted)->highlighted());
  ASSERT_NE(dialog->picker()->searchField()->clearButton(), nullptr);
  writeTestImage(grab(), u"ui", u"search_list_picker");
}

}  // namespace
