/*
 * Drives the whole library browser through real key and wheel events inside a test app with tabs,
 * a navigator and message bars. The fixture prepares that app, songs() places a browser on the
 * first tab and focuses its list, and a StringListHost supplies the body. Text typed on the list
 * or in the field changes the browser's query, the browser calls the host's build() again, and the
 * host records what was opened, deleted or played. Events are drained after input, because
 * rebuilding, focus moves and menus may follow later. Many checks concern who receives a key:
 * list, field, header, menu, tour or a page above.
 */
#include "screens/browser/library_browser_scaffold.h"

#include "browser_test_support.h"
#include "fakes/in_memory_preferences_store.h"
#include "keyboard/early_key_handlers.h"
#include "keyboard/list_multi_selection.h"
#include "keyboard/pending_undo.h"
#include "menu/global_menu_controller.h"
#include "review/review_navigation_observer.h"
#include "screens/browser/library_header.h"
#include "screens/browser/library_row_menu.h"
#include "screens/browser/undo_toast.h"
#include "settings/in_memory_settings_repository.h"
#include "settings/shared_preferences.h"
#include "support/test_image.h"
#include "ui/foundation/bar_placement.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/tab_active.h"
#include "ui/library/library_art_size.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/virtual_list_view.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/tags/tag_filter_controller.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/shortcut_tooltip.h"
#include "ui/widgets/tooltip.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

namespace qv {
namespace {

using test::drainEvents;
using test::pumpUntil;

// A host over a list of strings: it filters by the query and records what
// the browser asks of it.
class StringListHost {
 public:
  explicit StringListHost(QStringList items) : all(std::move(items)) {}

  // Runs on each rebuild of the body. It filters afresh but reuses the navigator it is handed, so
  // the list keeps its focus and state while the query changes; a null or foreign widget leads to
  // a new navigator, which is attached to the browser's key once.
  QWidget* build(LibraryBrowser& browser, QWidget* existing) {
    shown.clear();
    for (const QString& item : all)
      if (browser.query().isEmpty() || item.toLower().contains(browser.query())) shown << item;
    auto* list = qobject_cast<KeyboardListNavigatorState*>(existing);
    if (!list) {
      list = new KeyboardListNavigatorState;
      browser.navigatorKey()->attach(list);
    }
    KeyboardListNavigator params;
    params.itemCount = static_cast<int>(shown.size());
    params.itemExtent = 32;
    params.focusNode = browser.listFocusNode();
    params.selection = browser.selection();
    // The text itself is the identity, so a selection stays with its item when filtering moves the
    // index. Two equal strings would count as one item.
    params.itemIdentity = [this](int index) -> std::optional<ListItemId> { return ListItemId(shown.at(index)); };
    params.itemBuilder = [this](QWidget* old, int index, bool highlighted) -> QWidget* {
      auto* label = qobject_cast<QLabel*>(old);
      // An old row widget is refilled when it is a label, and a new one is made otherwise.
      if (!label) label = new QLabel;
      label->setText((highlighted ? u"> "_qs : QString()) + shown.at(index));
      return label;
    };
    params.onOpen = [this](int index) { opened << shown.at(index); };
    params.onDeleteSelected = [this](QList<ListItemId> ids) {
      for (const ListItemId& id : ids) deleted << id.toString();
    };
    list->setNavigator(params);
    this->list = list;
    std::vector<QString> items(shown.begin(), shown.end());
    // Comes after setNavigator so that the index found for the pending item refers to the rows the
    // list now holds.
    pending.selectPendingItem<QString>(items, browser, [](const QString& item) { return item; });
    return list;
  }

  QStringList all;
  QStringList shown;
  QStringList opened;
  QStringList deleted;
  QStringList played;
  QPointer<KeyboardListNavigatorState> list;
  // Holds the id of an item that should be highlighted as soon as a build shows it.
  LibraryBrowserHost pending;
};

class LibraryScaffold : public ::testing::Test {
 protected:
  // The preferences store is replaced before the art size holder reads it, and the holder's scope
  // is attached to the window before any browser is placed there. The test app's own screens are
  // deleted last, which empties both tab pages for place().
  void SetUp() override {
    installEarlyKeyDispatcher();
    setSharedPreferencesStore(std::make_shared<test::InMemoryPreferencesStore>());
    root.SetUp();
    holder = std::make_unique<LibraryArtSizeHolder>(processPreferences());
    new LibraryArtSizeScope(holder.get(), root.window.get());
    root.window->resize(1000, 700);
    for (int tab = 0; tab < 2; ++tab) delete root.screens[tab].data();
  }
  void TearDown() override { root.TearDown(); }

  // The host is captured by reference, so it has to live as long as the browser still calls these
  // closures. Tests change single fields of the result before placing it.
  LibraryBrowserInputs songsInputs(StringListHost& host, int tab) {
    LibraryBrowserInputs in;
    in.title = tab == 0 ? u"Songs"_qs : u"Setlists"_qs;
    in.searchHint = u"Artist / Title / Tag"_qs;
    in.bodyBuilder = [&host](LibraryBrowser& b, QWidget* existing) { return host.build(b, existing); };
    in.menuItems = [] { return std::vector<GlobalMenuItem>{}; };
    in.tabIndex = tab;
    in.onSelectTab = [this](int index) { root.givenSelectedTab(index); };
    in.newItemLabel = u"New song"_qs;
    in.newItemKeys = u"Ctrl+N"_qs;
    in.onNewItem = [] {};
    in.sortLabel = u"Title"_qs;
    in.nextSortTooltip = u"Sort by Artist"_qs;
    in.sortKeys = u"F3"_qs;
    in.onCycleSort = [] {};
    in.onPlayHighlighted = [&host] { host.played << u"play"_qs; };
    in.onPlayHighlightedSecondary = [&host] { host.played << u"secondary"_qs; };
    return in;
  }
  // Adds a browser to a tab page without bringing that tab forward, and without touching the
  // browser member, so a second browser can sit behind the one under test.
  LibraryBrowserScaffold* place(int tab, LibraryBrowserInputs inputs) {
    QWidget* page = root.tabs->widget(tab);
    auto* browser = new LibraryBrowserScaffold(std::move(inputs), page);
    page->layout()->addWidget(browser);
    browser->show();
    drainEvents();
    return browser;
  }
  // Sets the member that field() and most tests read, then gives the list the focus, so keys sent
  // right afterwards start from the list.
  LibraryBrowserScaffold* songs(LibraryBrowserInputs inputs) {
    browser = place(0, std::move(inputs));
    browser->focusListOrEmptyState();
    drainEvents();
    return browser;
  }
  void type(const QString& text) {
    for (QChar c : text) {
      // The key goes to the window's handle and not to a chosen widget, so it passes through the
      // same routing as a real key press. Draining after each character lets the list filter
      // before the next one arrives.
      QTest::keyClick(root.window->windowHandle(), c.toLatin1());
      drainEvents();
    }
  }
  QString field() const { return browser->searchController()->text(); }
  LibraryArtSizeController& art() const { return *holder->controller(); }

  test::BrowserTestRoot root;
  std::unique_ptr<LibraryArtSizeHolder> holder;
  // Null until songs() has run, so field() must not be called earlier.
  LibraryBrowserScaffold* browser = nullptr;
  // "Abc one" and "abc two" differ in case on purpose of the filter check: typing "abc" has to
  // find both.
  StringListHost host{{u"Alpha"_qs, u"Abc one"_qs, u"Bravo"_qs, u"abc two"_qs, u"Charlie"_qs}};
};

TEST_F(LibraryScaffold, TypingOnTheListFiltersItAndKeepsTheFocus) {
  songs(songsInputs(host, 0));
  ASSERT_TRUE(browser->listFocusNode()->hasFocus());
  type(u"abc"_qs);
  EXPECT_EQ(field(), u"abc"_qs);
  EXPECT_EQ(browser->searchField()->lineEdit()->text(), u"abc"_qs);
  EXPECT_EQ(host.shown, (QStringList{u"Abc one"_qs, u"abc two"_qs}));
  EXPECT_TRUE(browser->listFocusNode()->hasFocus());
  // Sets a known starting row, since filtering may have moved the highlight.
  host.list->move(0);
  root.key(Qt::Key_Down);
  EXPECT_EQ(host.list->highlightedIndex(), 1);
  root.key(Qt::Key_Down);
  EXPECT_EQ(host.list->highlightedIndex(), 1) << "the filtered list has two items";
  // Once text was typed on the list, Space goes into the search.
  root.key(Qt::Key_Space);
  EXPECT_EQ(field(), u"abc "_qs);
  EXPECT_TRUE(host.played.isEmpty());
  // The first Backspace takes the space and the second the "c", so "abc " becomes "ab".
  root.key(Qt::Key_Backspace);
  root.key(Qt::Key_Backspace);
  EXPECT_EQ(field(), u"ab"_qs);
  root.key(Qt::Key_Backspace);
  EXPECT_EQ(field(), u"a"_qs);
  root.key(Qt::Key_Backspace);
  // One press more than there are characters: Backspace on an empty search must leave the text
  // empty and the focus on the list.
  root.key(Qt::Key_Backspace);
  EXPECT_EQ(field(), QString());
  EXPECT_TRUE(browser->listFocusNode()->hasFocus());
}

TEST_F(LibraryScaffold, SpacePlaysAndTheReservedKeysAreNeverTyped) {
  songs(songsInputs(host, 0));
  // Gives the list a highlighted row before Space is asked to play it.
  root.key(Qt::Key_Down);
  root.key(Qt::Key_Space);
  root.key(Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(host.played, (QStringList{u"play"_qs, u"secondary"_qs}));
  // Some of these keys open something, so Escape follows each one to keep the next key from
  // landing in it.
  for (char c : {'/', '?', '`', '+', '-', '='}) {
    QTest::keyClick(root.window->windowHandle(), c);
    drainEvents();
    root.key(Qt::Key_Escape);  // whatever the key opened
  }
  EXPECT_EQ(field(), QString());
  // "-" and "=" step the art size from the list.
  browser->focusListOrEmptyState();
  drainEvents();
  // Read after the loop, whose "+", "-" and "=" may already have moved the size. One step down and
  // one up must then end at this value.
  const int before = art().effectiveStep(1000);
  root.key(Qt::Key_Minus);
  EXPECT_LT(art().value(), before);
  root.key(Qt::Key_Equal);
  EXPECT_EQ(art().value(), before);
}

TEST_F(LibraryScaffold, TheFocusedSearchFieldTypesSpaceAndPlusAndRoutesTheListKeys) {
  songs(songsInputs(host, 0));
  browser->searchFocusNode()->requestFocus();
  drainEvents();
  ASSERT_TRUE(browser->searchFocusNode()->hasFocus());
  type(u"a"_qs);
  root.key(Qt::Key_Space);
  QTest::keyClick(root.window->windowHandle(), '+');
  drainEvents();
  EXPECT_EQ(field(), u"a +"_qs);
  // No explicit size means that the "+" went into the text and did not also step the art size.
  EXPECT_EQ(art().isExplicit(), false) << "no art-size step from the field";
  EXPECT_TRUE(host.played.isEmpty());
  // "b" occurs in three of the five items, which gives Down two steps to make from row 0 to row 2.
  browser->searchController()->setText(u"b"_qs);
  drainEvents();
  EXPECT_EQ(host.shown, (QStringList{u"Abc one"_qs, u"Bravo"_qs, u"abc two"_qs}));
  host.list->move(0);
  root.key(Qt::Key_Down);
  root.key(Qt::Key_Down);
  EXPECT_EQ(host.list->highlightedIndex(), 2);
  root.key(Qt::Key_Up);
  root.key(Qt::Key_Up);
  EXPECT_EQ(host.list->highlightedIndex(), 0);
  root.key(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(host.opened.isEmpty()) << "the keypad's Enter opens nothing";
  root.key(Qt::Key_Return);
  EXPECT_EQ(host.opened, QStringList{u"Abc one"_qs});
  EXPECT_TRUE(browser->searchFocusNode()->hasFocus());
  // Left has to stay with the text cursor even though Up, Down and Return are passed on to the
  // list.
  browser->searchField()->lineEdit()->setCursorPosition(1);
  root.key(Qt::Key_Left);
  EXPECT_EQ(browser->searchField()->lineEdit()->cursorPosition(), 0);
}

TEST_F(LibraryScaffold, EscapeClearsTextThenTagsThenMovesToTheListAndStays) {
  TagFilterController tags;
  LibraryBrowserInputs in = songsInputs(host, 0);
  in.tagFilter = &tags;
  songs(std::move(in));
  tags.toggle(u"rock"_qs);
  tags.toggle(u"live"_qs);
  // Each Escape undoes one layer: first the text, then both tags at once, then the focus moves
  // from the field to the list. A fourth press finds nothing left, and the browser stays because
  // it is the bottom page.
  browser->searchFocusNode()->requestFocus();
  type(u"ab"_qs);
  root.key(Qt::Key_Escape);
  EXPECT_EQ(field(), QString());
  EXPECT_EQ(tags.selected().size(), 2);
  root.key(Qt::Key_Escape);
  EXPECT_TRUE(tags.selected().isEmpty());
  EXPECT_TRUE(browser->searchFocusNode()->hasFocus());
  root.key(Qt::Key_Escape);
  EXPECT_TRUE(browser->listFocusNode()->hasFocus());
  root.key(Qt::Key_Escape);
  EXPECT_EQ(root.navigator->depth(), 1);
  EXPECT_TRUE(browser->isVisible());

  // Backspace in the empty field takes one tag per press.
  tags.toggle(u"rock"_qs);
  tags.toggle(u"live"_qs);
  browser->searchFocusNode()->requestFocus();
  drainEvents();
  // Tags go in reverse order of choosing: "live" was added last and is removed first, which leaves
  // "rock".
  root.key(Qt::Key_Backspace);
  EXPECT_EQ(tags.selected(), QStringList{u"rock"_qs});
  root.key(Qt::Key_Backspace);
  EXPECT_TRUE(tags.selected().isEmpty());
}

TEST_F(LibraryScaffold, CtrlShiftGFocusesTheFieldAndOpensTheTagMenuAfterTheFrame) {
  TagFilterController tags;
  LibraryBrowserInputs in = songsInputs(host, 0);
  in.tagFilter = &tags;
  songs(std::move(in));
  EXPECT_EQ(browser->searchField()->boxWidth(), 88) << "collapsed with its tag button";
  test::writeTestImage(root.window->grab().toImage(), u"screens/browser", u"collapsed-field-with-tags-dark");
  // The shortcut is sent from a state in which the browser takes keys, so the closed gate at the
  // end is the menu's doing.
  ASSERT_TRUE(browser->isReceivingKeys());
  root.key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
  // The field took the focus first; the menu then opened and holds it.
  pumpUntil([&] { return tags.menuOpen(); });
  EXPECT_TRUE(browser->searchField()->isExpanded());
  EXPECT_FALSE(browser->isReceivingKeys()) << "the open tag menu closes the gate";
}

TEST_F(LibraryScaffold, CtrlShiftFTogglesLyricsSearchOnlyWithAQuery) {
  QList<bool> told;
  LibraryBrowserInputs in = songsInputs(host, 0);
  in.onLyricsSearchChanged = [&](bool on) { told << on; };
  songs(std::move(in));
  // With an empty query the shortcut must change nothing and report nothing, so the log starts
  // with the first real switch.
  root.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(browser->lyricsSearchOn());
  EXPECT_TRUE(told.isEmpty());
  type(u"ab"_qs);
  root.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(browser->lyricsSearchOn());
  EXPECT_EQ(shortcutTooltipOf(browser->lyricsButton())->message, u"Stop searching lyrics"_qs);
  test::writeTestImage(browser->grab().toImage(), u"screens/browser", u"lyrics-on-dark");
  // The on-state tint sits behind the icon, out to the button's edges.
  auto besideIcon = [&] {
    drainEvents();
    return browser->grab().toImage().pixelColor(browser->lyricsButton()->mapTo(browser, QPoint(3, 22)));
  };
  const QColor tinted = besideIcon();
  root.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(besideIcon(), tinted);
  EXPECT_FALSE(browser->lyricsSearchOn());
  EXPECT_EQ(shortcutTooltipOf(browser->lyricsButton())->message, u"Search lyrics too"_qs);
  EXPECT_EQ(shortcutTooltipOf(browser->lyricsButton())->shortcut, u"Ctrl+Shift+F"_qs);
  test::writeTestImage(browser->grab().toImage(), u"screens/browser", u"lyrics-off-dark");
  // Switched on once more so that clearing the query has something to turn off. That accounts for
  // the last two entries of true, false, true, false.
  root.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  browser->searchController()->clear();
  drainEvents();
  EXPECT_FALSE(browser->lyricsSearchOn());
  EXPECT_EQ(told, (QList<bool>{true, false, true, false}));
}

TEST_F(LibraryScaffold, NothingActsWhileTheMenuIsOpenAndOnlyTheCurrentBrowserActs) {
  songs(songsInputs(host, 0));
  StringListHost other({u"Set one"_qs, u"Set two"_qs});
  // The second browser stays behind the first tab, and the browser member still points at the
  // songs.
  LibraryBrowserScaffold* setlists = place(1, songsInputs(other, 1));
  root.menu().open();
  drainEvents();
  ASSERT_TRUE(root.menu().isOpen());
  EXPECT_FALSE(browser->isReceivingKeys());
  // The list asks for the focus, so the key cannot be ignored merely because no list was focused;
  // the open menu is what has to stop it.
  browser->listFocusNode()->requestFocus();
  root.key(Qt::Key_Equal);
  EXPECT_FALSE(art().isExplicit());
  root.menu().close();
  drainEvents();
  browser->focusListOrEmptyState();
  drainEvents();
  EXPECT_TRUE(browser->isReceivingKeys());
  EXPECT_FALSE(setlists->isReceivingKeys()) << "its tab is behind";
  // Both browsers exist at this point, and the letter may reach only the one in front.
  type(u"b"_qs);
  EXPECT_EQ(field(), u"b"_qs);
  EXPECT_EQ(setlists->searchController()->text(), QString());
}

TEST_F(LibraryScaffold, DuringTheTourNoHandlerActsNorCtrlWheelNorCtrlF) {
  songs(songsInputs(host, 0));
  // Empty settings let the tour start, which the next assertion confirms before anything relies on
  // it.
  test::runTask(FirstRunCoachTour::instance().maybeStart(std::make_shared<InMemorySettingsRepository>()));
  ASSERT_TRUE(FirstRunCoachTour::instance().isRunning());
  EXPECT_FALSE(browser->isReceivingKeys());
  browser->listFocusNode()->requestFocus();
  drainEvents();
  type(u"x"_qs);
  root.key(Qt::Key_Equal);
  EXPECT_EQ(field(), QString());
  EXPECT_FALSE(art().isExplicit());
  QWidget* target = host.list->view()->viewport();
  // An angle delta of 120 is one notch of a usual wheel. The event is sent straight to the list's
  // viewport, with Ctrl in its modifiers.
  QWheelEvent wheel(QPointF(50, 50), target->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
  drainEvents();
  EXPECT_FALSE(art().isExplicit()) << "no Ctrl+wheel step during the tour";
  root.key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(browser->searchFocusNode()->hasFocus());
  FirstRunCoachTour::instance().skip();
  drainEvents();
  ASSERT_TRUE(browser->isReceivingKeys());
  browser->listFocusNode()->requestFocus();
  drainEvents();
  // The same event as before is sent again, so the ended tour is what makes the difference between
  // no step and a step.
  QApplication::sendEvent(target, &wheel);
  drainEvents();
  EXPECT_TRUE(art().isExplicit()) << "a Ctrl+wheel notch steps once the gate is open";
}

TEST_F(LibraryScaffold, WithItemsSelectedBackClearsTheSelectionAndStays) {
  songs(songsInputs(host, 0));
  StringListHost trashItems({u"Gone"_qs, u"Lost"_qs});
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  LibraryBrowserInputs trash;
  // No tab index and no tab callback are given, and headerTitle is set: this is how a pushed page
  // differs from the two tab screens.
  trash.title = u"Trash"_qs;
  trash.searchHint = u"Search Trash"_qs;
  trash.headerTitle = u"Trash"_qs;
  trash.menuItems = [] { return std::vector<GlobalMenuItem>{}; };
  trash.bodyBuilder = [&trashItems](LibraryBrowser& b, QWidget* existing) { return trashItems.build(b, existing); };
  auto* trashBrowser = new LibraryBrowserScaffold(std::move(trash), page);
  layout->addWidget(trashBrowser);
  root.navigator->push(page);
  drainEvents();
  // With a selection present, the first pop is used up by clearing it and the depth stays 2; the
  // second pop finds an empty selection and leaves the page.
  trashBrowser->selection()->toggle(ListItemId(u"Gone"_qs));
  drainEvents();
  root.navigator->pop();
  drainEvents();
  EXPECT_EQ(root.navigator->depth(), 2) << "the back step clears the selection instead";
  EXPECT_TRUE(trashBrowser->selection()->isEmpty());
  root.navigator->pop();
  test::pumpUntil([&] { return root.navigator->depth() == 1; });
}

TEST_F(LibraryScaffold, ANarrowWindowPutsTheTabsIntoTheMenuAndChoosingOneRemovesTheToast) {
  // One pixel below the width from which the header shows its tabs, and set before the browser is
  // placed.
  root.window->resize(424, 600);
  drainEvents();
  songs(songsInputs(host, 0));
  drainEvents();
  const std::vector<GlobalMenuItem> rows = browser->menuItems();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, u"Songs"_qs);
  EXPECT_EQ(rows[1].label, u"Setlists"_qs);
  EXPECT_EQ(rows[0].section, MenuSection::view);
  EXPECT_EQ(browser->header()->shown(u"library-tabs"_qs), nullptr);
  EXPECT_EQ(browser->header()->shown(u"library-add"_qs), nullptr);
  EXPECT_EQ(browser->header()->shown(u"library-sort"_qs), nullptr);
  test::writeTestImage(root.window->grab().toImage(), u"screens/browser", u"header-424-dark");
  // The inner coroutine lambda captures nothing, so it does not matter that the lambda object is
  // gone once the task has been returned.
  showUndoToast(browser, u"Deleted \"T\""_qs, [] { return QCoro::Task<>([]() -> QCoro::Task<> { co_return; }()); });
  ASSERT_EQ(root.bars->currentMessage(), u"Deleted \"T\""_qs);
  // Choosing the other tab must take away the message and also disarm the pending undo; otherwise
  // the undo could still run with no toast on screen.
  rows[1].onSelected();
  drainEvents();
  EXPECT_EQ(root.bars->currentMessage(), QString());
  EXPECT_FALSE(PendingUndo::instance().isArmed());
  EXPECT_EQ(root.tabs->currentIndex(), 1);

  // A Trash-like host never shows them.
  LibraryBrowserInputs trash = songsInputs(host, 0);
  // The window is still 424 wide here, so the missing rows come from the absent tab index and
  // callback and not from the width.
  trash.tabIndex.reset();
  trash.onSelectTab = nullptr;
  LibraryBrowserScaffold* other = place(1, std::move(trash));
  for (const GlobalMenuItem& row : other->menuItems()) EXPECT_NE(row.label, u"Songs"_qs);
}

TEST_F(LibraryScaffold, TheHeaderAtAThousandAndItsSelectionRow) {
  songs(songsInputs(host, 0));
  LibraryHeader* header = browser->header();
  EXPECT_NE(header->shown(u"library-tabs"_qs), nullptr);
  EXPECT_NE(header->shown(u"library-add"_qs), nullptr);
  EXPECT_NE(header->shown(u"library-sort"_qs), nullptr);
  EXPECT_EQ(browser->searchField()->width(), 220);
  test::writeTestImage(root.window->grab().toImage(), u"screens/browser", u"header-1000-dark");
  // Any selection swaps the header's usual parts for the count and its actions; three items give
  // "3 selected".
  for (const QString& id : {u"Alpha"_qs, u"Bravo"_qs, u"Charlie"_qs}) browser->selection()->toggle(ListItemId(id));
  drainEvents();
  auto* label = qobject_cast<QLabel*>(header->shown(u"selection-count"_qs));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), u"3 selected"_qs);
  EXPECT_NE(header->findChild<QWidget*>(u"selection-delete"_qs), nullptr);
  EXPECT_NE(header->findChild<QWidget*>(u"selection-all"_qs), nullptr);
  EXPECT_NE(header->findChild<QWidget*>(u"selection-clear"_qs), nullptr);
  EXPECT_EQ(header->findChild<QWidget*>(u"selection-tag"_qs), nullptr) << "no tag action given";
  test::writeTestImage(root.window->grab().toImage(), u"screens/browser", u"header-selection-dark");
  // A header button focused: Ctrl+A selects all, Delete deletes the checked
  // items.
  header->findChild<QWidget*>(u"selection-clear"_qs)->setFocus();
  root.key(Qt::Key_A, Qt::ControlModifier);
  // Nothing is typed in the search, so select-all covers all five items and not just the three
  // toggled above.
  EXPECT_EQ(browser->selection()->length(), 5);
  header->findChild<QWidget*>(u"selection-clear"_qs)->setFocus();
  root.key(Qt::Key_Delete);
  EXPECT_EQ(host.deleted.size(), 5);
}

TEST_F(LibraryScaffold, AReadOnlySelectionOffersOnlyClear) {
  LibraryBrowserInputs in = songsInputs(host, 0);
  in.canDeleteSelection = false;
  // A tag action is supplied on purpose: its button must stay away all the same, because the
  // selection cannot be changed.
  in.onTagSelection = [] {};
  songs(std::move(in));
  browser->selection()->toggle(ListItemId(u"Alpha"_qs));
  drainEvents();
  LibraryHeader* header = browser->header();
  EXPECT_NE(header->findChild<QWidget*>(u"selection-clear"_qs), nullptr);
  for (const char16_t* key : {u"selection-delete", u"selection-all", u"selection-tag"})
    EXPECT_EQ(header->findChild<QWidget*>(QString::fromUtf16(key)), nullptr) << QString::fromUtf16(key).toStdString();
}

TEST_F(LibraryScaffold, APendingItemHiddenByTheSearchIsHighlightedOnceShown) {
  songs(songsInputs(host, 0));
  type(u"br"_qs);
  host.all << u"Delta"_qs;
  host.pending.setPendingItemId(u"Delta"_qs);
  // Changing the host's list does not tell the browser anything, so the rebuild is asked for by
  // hand. "Delta" does not contain "br", and the pending id has to outlast this build.
  browser->rebuild();
  drainEvents();
  EXPECT_EQ(host.pending.pendingItemId(), u"Delta"_qs) << "the search hides it";
  browser->searchController()->clear();
  drainEvents();
  // Once the cleared search shows the item, the id is used up, so later rebuilds do not pull the
  // highlight back. "Delta" is the sixth item and ends up at index 5.
  EXPECT_FALSE(host.pending.pendingItemId());
  EXPECT_EQ(host.list->highlightedIndex(), static_cast<int>(host.shown.indexOf(u"Delta"_qs)));
}

TEST_F(LibraryScaffold, TheSelectRowOfAnActionMenuAndTheKeyboardAnchor) {
  songs(songsInputs(host, 0));
  QWidget loose;
  // Without a toggle callback there is nothing for the row to do, so no item is returned.
  EXPECT_FALSE(multiSelectRowMenuItem(&loose));
  const auto checked = multiSelectRowMenuItem(&loose, true, [] {});
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->label, u"Deselect"_qs);
  EXPECT_EQ(checked->keysLabel, u"Ctrl+Click"_qs);
  EXPECT_EQ(checked->height, 48);
  EXPECT_EQ(multiSelectRowMenuItem(&loose, false, [] {})->label, u"Select"_qs);
  const QPoint centre = root.window->mapToGlobal(QPoint(root.window->width() / 2, root.window->height() / 2));
  EXPECT_EQ(keyboardMenuAnchor(browser), centre);
  int fallbacks = 0;
  showHighlightedActionsMenu(false, nullptr, [&] { ++fallbacks; });
  showHighlightedActionsMenu(true, nullptr, [&] { ++fallbacks; });
  // One of the two calls runs the fallback; the count alone does not say which.
  EXPECT_EQ(fallbacks, 1);
}

TEST_F(LibraryScaffold, APushedTrashLeavesOnEscapeAndTakesTheToast) {
  songs(songsInputs(host, 0));
  StringListHost trashItems({u"Gone"_qs});
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  LibraryBrowserInputs trash;
  trash.title = u"Trash"_qs;
  trash.searchHint = u"Search Trash"_qs;
  trash.headerTitle = u"Trash"_qs;
  trash.menuItems = [] { return std::vector<GlobalMenuItem>{}; };
  trash.bodyBuilder = [&trashItems](LibraryBrowser& b, QWidget* existing) { return trashItems.build(b, existing); };
  auto* trashBrowser = new LibraryBrowserScaffold(std::move(trash), page);
  layout->addWidget(trashBrowser);
  root.navigator->push(page);
  drainEvents();
  ASSERT_EQ(root.navigator->depth(), 2);
  test::writeTestImage(root.window->grab().toImage(), u"screens/browser", u"header-trash-dark");
  EXPECT_NE(trashBrowser->header()->shown(u"library-back"_qs), nullptr);
  // With the list focused, no text and no selection, Escape has nothing left to undo, so it leaves
  // the pushed page. On the bottom page the same key stays put.
  trashBrowser->focusListOrEmptyState();
  showUndoToast(trashBrowser, u"Restored"_qs, [] { return QCoro::Task<>([]() -> QCoro::Task<> { co_return; }()); });
  root.key(Qt::Key_Escape);
  pumpUntil([&] { return root.navigator->depth() == 1; });
  // Leaving the page has to remove the toast and its armed undo together, since both belong to the
  // page that is gone.
  EXPECT_EQ(root.bars->currentMessage(), QString());
  EXPECT_FALSE(PendingUndo::instance().isArmed());
}

TEST_F(LibraryScaffold, ItsRouteIsAReviewDestinationAndAPageAboveTakesTheTooltipsAndGivesTheFocusBack) {
  songs(songsInputs(host, 0));
  // BarScaffold has no meta-object: find it as the header's parent.
  auto* bars = dynamic_cast<BarScaffold*>(browser->header()->parentWidget());
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(bars->bar(), browser->header()) << "the header is the bar above the body";
  EXPECT_TRUE(bars->body()->isAncestorOf(browser->body()));
  QWidget* route = enclosingRoute(browser);
  ASSERT_NE(route, nullptr);
  // The route enclosing the browser, not the browser widget itself, is what the observer knows as
  // a destination.
  EXPECT_TRUE(ReviewNavigationObserver::instance().isDestination(route));

  QWidget* sort = browser->header()->shown(u"library-sort"_qs);
  ASSERT_NE(sort, nullptr);
  auto* tip = new HoverTooltip(sort, {{u"Sort by Artist"_qs, u"F3"_qs}});
  // Shows the bubble at once instead of waiting for a hover, so there is one to dismiss when the
  // page is pushed.
  tip->showNow();
  ASSERT_NE(tip->shownBubble(), nullptr);
  // The field holds the focus before the push, yet the list has it after the pop: returning gives
  // the focus to the list and does not restore the previous holder.
  browser->searchFocusNode()->requestFocus();
  drainEvents();
  auto* page = new QWidget;
  root.navigator->push(page);
  drainEvents();
  EXPECT_EQ(tip->shownBubble(), nullptr) << "a page pushed above dismisses the tooltips";

  root.navigator->pop();
  pumpUntil([&] { return root.navigator->depth() == 1; });
  drainEvents();
  EXPECT_TRUE(browser->listFocusNode()->hasFocus()) << "the pop above gives the list its focus back";
}

}  // namespace
}  // namespace qv
