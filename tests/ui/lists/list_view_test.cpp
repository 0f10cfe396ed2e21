// The navigator's view: lazily built rows, variable heights, the five
// forms, footer and sizing, fast scroll, the reveal and autofocus; each
// look written as an image under test-images/lists/.
#include "keyboard/chart_scroll_keys.h"
#include "lists_test_support.h"
#include "ui/foundation/navigator.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/list_reveal.h"
#include "ui/lists/virtual_list_view.h"
#include "ui/widgets/fast_scroll_area.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Fixture around the host's list. A test sets the window size and the parameters, shows the window
// so that the layout is real, then acts and reads the view back. Reveals and the deletion of
// released rows are queued, so their results are read after nextTurn().
class ListView : public testing::Test, public ListHost {
 protected:
  VirtualListView* view() const { return state->view(); }
  // Whether row `s` of the scrolling view is built and lies wholly in the
  // viewport.
  bool fullyVisible(int s) const {
    // An unbuilt row has no widget, so null counts as not visible. Row geometry is relative to the
    // viewport, and QRect::bottom() is the last pixel inside, hence the strict comparison with the
    // height.
    QWidget* row = view()->rowWidget(s);
    return row && row->geometry().top() >= 0 && row->geometry().bottom() < view()->viewportHeight();
  }
  static QStringList twentyIds() {
    QStringList ids;
    for (int i = 0; i < 20; ++i) ids << u"s%1"_s.arg(i);
    return ids;
  }
  // Rows named by `ids` (which must outlive the list's use of them).
  KeyboardListNavigator identified(const QStringList& ids, bool keepAcrossCounts) {
    KeyboardListNavigator p = params(static_cast<int>(ids.size()));
    // The callback keeps a reference, so an edit of the caller's list is also seen through
    // parameters installed before it. value() rather than at() keeps an index past the end from
    // asserting.
    p.itemIdentity = [&ids](int i) { return std::optional<ListItemId>(ids.value(i)); };
    p.keepRowsAcrossCounts = keepAcrossCounts;
    return p;
  }
};

TEST_F(ListView, BuildsOnlyTheRowsInAndNearTheViewportAndReleasesTheRest) {
  window.resize(1280, 800);
  state->setNavigator(params(4000, 40));
  showWindow();
  // 800 px of rows plus 250 px above (none at the top) and below.
  EXPECT_EQ(view()->liveRowCount(), (800 + 250) / 40 + 1);
  // The jump scrolls to a content offset: 20 000 / 40 puts row 500 at the top of the viewport,
  // with the 250 px margin now built on both sides.
  view()->jumpTo(20000);
  // Rows 493 (from 19 750) to 526 (up to 21 050).
  EXPECT_EQ(view()->liveRowCount(), 526 - 493 + 1);
  EXPECT_EQ(view()->rowWidget(0), nullptr);
  ASSERT_TRUE(view()->rowWidget(500));
  EXPECT_EQ(view()->rowWidget(500)->y(), 0);
  // Released rows are destroyed only by a deferred delete, so the child count matches the live
  // rows only after a turn.
  nextTurn();
  EXPECT_EQ(view()->findChildren<TextRow*>().size(), view()->liveRowCount());  // released rows are gone
}

TEST_F(ListView, RowsFollowTheirIdentityWhenTheCountStaysAndAreDroppedWhenItChanges) {
  QStringList ids = twentyIds();
  const auto withIds = [&] { return identified(ids, false); };
  state->setNavigator(withIds());
  showWindow();
  QList<QWidget*> before;
  // Ten rows of 40 fill the 400-high window, so slots 0 to 9 are certain to be built.
  for (int s = 0; s < 10; ++s) before << view()->rowWidget(s);
  // The order becomes s3, s0, s1, s2, s4 and so on: slot 0 takes the widget of old slot 3, slots 1
  // to 3 shift by one, and slot 5 is untouched.
  ids.move(3, 0);
  state->setNavigator(withIds());
  EXPECT_EQ(view()->rowWidget(0), before[3]);
  EXPECT_EQ(view()->rowWidget(3), before[2]);
  EXPECT_EQ(view()->rowWidget(5), before[5]);
  // One item fewer changes the count to 19, and with keepRowsAcrossCounts off that discards even
  // the rows whose identity is still present.
  ids.removeLast();
  state->setNavigator(withIds());
  // The old pointers are compared as addresses and not followed. No turn runs before this, as
  // memory freed by the deferred deletes could be handed to a new row and give a false match.
  for (int s = 0; s < 10; ++s) EXPECT_FALSE(before.contains(view()->rowWidget(s))) << s;
}

TEST_F(ListView, KeptAcrossCountsTheRowsOfTheItemsStillShownStayAndTheOthersAreReleased) {
  QStringList ids = twentyIds();
  const auto withIds = [&] { return identified(ids, true); };
  state->setNavigator(withIds());
  showWindow();
  // QPointer turns null when its widget is destroyed, which lets the end of the test tell a
  // released row from one that was merely hidden.
  QList<QPointer<QWidget>> before;
  for (int s = 0; s < 10; ++s) before << view()->rowWidget(s);
  // A filter drops the first two items and the last.
  ids.removeFirst();
  ids.removeFirst();
  ids.removeLast();
  state->setNavigator(withIds());
  // With two items gone from the front, the item once in slot s + 2 is now in slot s. Old slots 2
  // to 9 therefore have to turn up, as the same widgets, in slots 0 to 7.
  for (int s = 0; s < 8; ++s) EXPECT_EQ(view()->rowWidget(s), before[s + 2]) << s;
  nextTurn();
  EXPECT_TRUE(before[0].isNull());
  EXPECT_TRUE(before[1].isNull());
  EXPECT_EQ(view()->findChildren<TextRow*>().size(), view()->liveRowCount());
}

TEST_F(ListView, VariableHeightsAreMeasuredAndRowsAboveDoNotPushTheViewOnScrollingUp) {
  // Every seventh row is 88 high, the others 56.
  KeyboardListNavigator p = params(400);
  p.itemBuilder = [this](QWidget* existing, int i, bool highlighted) {
    auto* row = existing ? static_cast<TextRow*>(existing) : new TextRow(i % 7 == 0 ? 88 : 56);
    row->show(u"Item %1"_s.arg(i), highlighted, false);
    return row;
  };
  // The parameters give no item extent, so the view has to take each height from the built row.
  state->setNavigator(p);
  showWindow();
  EXPECT_EQ(view()->rowWidget(0)->height(), 88);
  EXPECT_EQ(view()->rowWidget(1)->height(), 56);
  // Unbuilt rows count as the mean of those measured.
  EXPECT_GT(view()->estimatedRowHeight(), 56);
  EXPECT_LT(view()->estimatedRowHeight(), 88);
  // Row 399 is far below the viewport and unbuilt, so its rectangle can only carry the estimate.
  EXPECT_DOUBLE_EQ(view()->rowRect(399).height(), view()->estimatedRowHeight());
  // Starting from the end leaves the rows above unmeasured. The 20 steps of 100 px climb 2000 px,
  // far less than the content of 400 rows, so the top is not reached.
  view()->jumpTo(view()->maximumOffset());
  nextTurn();
  // Scrolling up builds rows never measured above; the rows in view stay.
  for (int step = 0; step < 20; ++step) {
    const int top = view()->offset();
    view()->verticalScrollBar()->setValue(top - 100);
    QWidget* first = nullptr;
    // Unbuilt rows give null and are passed over, so the search ends at the topmost built row that
    // still reaches into the viewport.
    for (int s = 0; s < 400 && !first; ++s) {
      if (QWidget* row = view()->rowWidget(s); row && row->geometry().bottom() >= 0) first = row;
    }
    ASSERT_TRUE(first);
    const int y = first->y();
    // Replacing an estimate by a measured height changes the content above this row. Unless the
    // offset absorbs the difference, a further layout would make the row jump under the user.
    view()->relayout();
    EXPECT_EQ(first->y(), y);
  }
}

TEST_F(ListView, TheRevealScrollsTheListFirstThenTheAreaAroundIt) {
  QScrollArea outer;
  outer.setFrameShape(QFrame::NoFrame);
  outer.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setFixedSize(400, 1200);
  // The list stands at 600 to 900 in a 1200-high content, wholly below the first 400 px that the
  // outer area shows, so both scrollers have to move.
  auto* list = new KeyboardListNavigatorState(content, timers);
  list->setNavigator(params(50, 40));
  list->setGeometry(0, 600, 400, 300);
  outer.setWidget(content);
  outer.resize(400, 400);
  new ThemeScope(&outer, buildAppTheme(AppThemeChoice::backstage));
  outer.show();
  QCoreApplication::processEvents();
  // Row 8 spans 320 to 360 in a 300-high list. It is out of view but inside the built margin,
  // which is what gives the reveal a widget to work on.
  ASSERT_TRUE(list->view()->rowWidget(8));
  revealKeepVisible(list->view()->rowWidget(8));
  // The row's bottom edge at 360 meets the list's bottom at 300, an offset of 60.
  EXPECT_EQ(list->view()->offset(), 9 * 40 - 300);
  // After the inner scroll the row ends at the list's bottom edge, 900 in the content, and 900 -
  // 400 gives 500. Working from the row's old place would give a different value.
  EXPECT_EQ(outer.verticalScrollBar()->value(), 600 + 300 - 400);
}

TEST_F(ListView, APinnedItemStandsAboveTheScrollingRows) {
  KeyboardListNavigator p = params(5);
  p.pinnedItemBuilder = [](QWidget* existing, bool highlighted) {
    auto* row = existing ? static_cast<TextRow*>(existing) : new TextRow(48);
    row->show(u"Pinned"_s, highlighted, false);
    return row;
  };
  state->setNavigator(p);
  showWindow();
  // Item 0 is the pinned one, so the scrolling view holds the other four and its slot s shows item
  // s + 1. Code that turns slots into items has to allow for that shift.
  EXPECT_EQ(view()->listLayout().count, 4);
  EXPECT_EQ(static_cast<TextRow*>(view()->rowWidget(0))->text(), u"Item 1"_s);
  ASSERT_TRUE(state->pinnedWidget());
  EXPECT_TRUE(static_cast<TextRow*>(state->pinnedWidget())->highlighted());
  // The fast-scroll geometry counts scrolling slots, not items, so the pinned one is left out here
  // too.
  EXPECT_EQ(state->fastScrollArea()->itemGeometry().itemCount(), 4);
}

TEST_F(ListView, HighlightingThePinnedItemNeverScrolls) {
  KeyboardListNavigator p = params(60);
  p.pinnedItemBuilder = [](QWidget* existing, bool highlighted) {
    auto* row = existing ? static_cast<TextRow*>(existing) : new TextRow(48);
    row->show(u"Pinned: all songs"_s, highlighted, false);
    return row;
  };
  state->setNavigator(p);
  showWindow();
  view()->jumpTo(300);
  // move() takes an item index. Index 0 is the pinned item, which has no slot among the scrolling
  // rows, so there is nothing to bring into view and the offset of 300 has to survive.
  state->move(0);
  nextTurn();
  EXPECT_EQ(view()->offset(), 300);
  writeTestImage(grab(), u"lists", u"pinned_over_scrolled_list");
}

TEST_F(ListView, AGridPlacesCellsByColumnsExtentSpacingAndPadding) {
  window.resize(1000, 600);
  KeyboardListNavigator p = params(60);  // long: no scroll bar beside the fast-scroll handle
  p.columnCount = 4;
  p.itemExtent = 120;
  p.mainAxisSpacing = 10;
  p.crossAxisSpacing = 8;
  p.padding = QMargins(12, 12, 12, 12);
  state->setNavigator(p);
  showWindow();
  // The cell sizes below assume the full width; a scroll bar taking part of it would make the
  // cells narrower.
  ASSERT_EQ(view()->viewport()->width(), 1000);
  ASSERT_TRUE(view()->rowWidget(5));
  // Cell width is (1000 - 24 - 3 * 8) / 4 = 238. Item 5 is in column 1 of row 1, so x = 12 + 238 +
  // 8 = 258 and y = 12 + 120 + 10 = 142.
  EXPECT_EQ(view()->rowWidget(5)->geometry(), QRect(258, 142, 238, 120));
  state->move(6);
  writeTestImage(grab(), u"lists", u"grid");
  // Without an extent the cells are square: the height follows from the column width.
  p.itemExtent.reset();
  state->setNavigator(p);
  const QSize cell = view()->rowWidget(5)->size();
  EXPECT_EQ(cell.width(), cell.height());
  EXPECT_GT(cell.width(), 230);
}

TEST_F(ListView, AFooterSitsBelowTheLastRowAndScrollsWithThem) {
  KeyboardListNavigator p = params(10);
  p.columnCount = 3;
  p.itemExtent = 100;
  p.padding = QMargins(10, 10, 10, 10);
  auto* footer = new TextRow(80);
  footer->show(u"Footer: 10 songs"_s, false, false);
  p.footer = footer;
  state->setNavigator(p);
  showWindow();
  // Ten items in three columns need four rows, the last holding item 9 alone. The sum is 500,
  // which in a 400-high window leaves a maximum offset of 100.
  EXPECT_EQ(view()->contentHeight(), 10 + 4 * 100 + 80 + 10);
  // Bringing in just the row of item 9, which ends at 410, would stop at offset 10 and hide the
  // footer. An item in the last row has to take the list to its very end.
  state->move(9);
  nextTurn();
  EXPECT_EQ(view()->offset(), view()->maximumOffset());
  // QRect::bottom() is one less than the edge, hence the + 1 here and below. At offset 100 the row
  // ends at 310, the footer at 390, and the padding of 10 fills up to 400.
  EXPECT_EQ(footer->geometry().top(), view()->rowWidget(9)->geometry().bottom() + 1);
  EXPECT_EQ(footer->geometry().bottom() + 1 + 10, view()->viewportHeight());
  writeTestImage(grab(), u"lists", u"footered_grid_revealed_to_end");
}

TEST_F(ListView, ShrinkWrapIsAsTallAsItsContentAndANeverScrollingListPassesTheWheelOn) {
  KeyboardListNavigator p = params(30, 40);
  p.shrinkWrap = true;
  state->setNavigator(p);
  showWindow();
  EXPECT_EQ(view()->sizeHint().height(), 30 * 40);
  // A shrink-wrapped list builds its rows regardless of the viewport: 30 are live though the
  // window has room for ten.
  EXPECT_EQ(view()->liveRowCount(), 30);
  EXPECT_FALSE(state->fastScrollArea());

  p = params(30, 40);
  p.scrollable = false;
  state->setNavigator(p);
  QWidget* target = view()->viewport();
  // One wheel notch downwards. Qt offers it to the viewport and then to its parents, so an event
  // still unaccepted afterwards was consumed by nobody on the way and could have scrolled an
  // enclosing area.
  QWheelEvent wheel(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
  EXPECT_FALSE(wheel.isAccepted());
  EXPECT_EQ(view()->offset(), 0);
  EXPECT_FALSE(state->fastScrollArea());
}

TEST_F(ListView, FastScrollIsUsedOnlyWhereItFitsWithTheGeometryOfTheForm) {
  KeyboardListNavigator p = params(50);
  p.columnCount = 3;
  p.itemExtent = 100;
  p.mainAxisSpacing = 6;
  p.padding = QMargins(4, 12, 4, 20);
  state->setNavigator(p);
  ASSERT_TRUE(state->fastScrollArea());
  // The geometry takes the count, the columns, the top and bottom padding, and the distance from
  // one row to the next: 100 + 6 = 106.
  EXPECT_EQ(state->fastScrollArea()->itemGeometry(), FastScrollGeometry(50, 3, 12, 20, 106.0));
  p.columnCount = 1;
  p.itemExtent.reset();
  state->setNavigator(p);
  // With no extent there is no fixed row distance to pass, so it is left out.
  EXPECT_EQ(state->fastScrollArea()->itemGeometry(), FastScrollGeometry(50, 1, 12, 20));
  // A reorder callback alone switches the form to the reorderable list, which has no fast scroll.
  p.onReorder = [](int, int) {};
  state->setNavigator(p);
  EXPECT_FALSE(state->fastScrollArea());
}

// The worked case of the fast-scroll area: 100 rows of 40 in a 400-high
// area, labels A for 0-9, B for 10-14 and C for the rest.
TEST_F(ListView, FastScrollGivesTheSameMarksHandleAndBubbleAsOverAPlainScrollArea) {
  QStringList labels;
  for (int i = 0; i < 100; ++i) labels << QString(QChar(i < 10 ? u'A' : i < 15 ? u'B' : u'C'));
  const auto shared = std::make_shared<const QStringList>(labels);
  window.resize(320, 400);
  KeyboardListNavigator p = params(100, 40);
  p.fastScrollLabels = shared;
  state->setNavigator(p);
  showWindow();

  QWidget plainWindow;
  new ThemeScope(&plainWindow, buildAppTheme(AppThemeChoice::backstage));
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setFixedSize(320, 4000);
  scroll->setWidget(content);
  // The reference: the same fast-scroll class over an ordinary scroll area with 4000 px of
  // content. Both areas have to be 320 by 400, as the handle positions are compared directly.
  auto* plain = new FastScrollArea(scroll, scroll, std::make_shared<FastScrollGeometry>(100, 1), &plainWindow, timers);
  plain->setGeometry(0, 0, 320, 400);
  plain->setLabels(shared);
  plainWindow.resize(320, 400);
  plainWindow.show();
  QCoreApplication::processEvents();

  FastScrollArea* ours = state->fastScrollArea();
  ASSERT_TRUE(ours->isLong());
  ASSERT_TRUE(plain->isLong());
  // Presses the handle and drags it by dy, leaving the button down so that the comparisons see the
  // drag in progress. It returns the sender, which holds the handle by value, for the later
  // release.
  const auto press = [](FastScrollArea* area, int dy) {
    auto* handle = area->findChild<QWidget*>(u"fast-scroll-handle"_s);
    const auto send = [handle](QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons bs) {
      QMouseEvent event(type, QPointF(at), QPointF(handle->mapToGlobal(at)), b, bs, Qt::NoModifier);
      QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(20, 40), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(20, 40 + dy), Qt::NoButton, Qt::LeftButton);
    return send;
  };
  // No movement, a drag within the area, and one longer than the area is high, which tests the end
  // of the range.
  for (int dy : {0, 120, 500}) {
    auto releaseOurs = press(ours, dy);
    auto releasePlain = press(plain, dy);
    EXPECT_EQ(ours->marks(), plain->marks()) << dy;
    EXPECT_DOUBLE_EQ(ours->handleTop(), plain->handleTop()) << dy;
    EXPECT_EQ(ours->labelBesideHandle(), plain->labelBesideHandle()) << dy;
    EXPECT_EQ(view()->offset(), scroll->verticalScrollBar()->value()) << dy;
    releaseOurs(QEvent::MouseButtonRelease, QPoint(20, 40), Qt::LeftButton, Qt::NoButton);
    releasePlain(QEvent::MouseButtonRelease, QPoint(20, 40), Qt::LeftButton, Qt::NoButton);
  }
}

// Without an extent the estimate is index / (count - 1) of the maximum offset; with one it is the
// row times extent plus spacing, plus the top padding: 2 * 130 + 12 = 272.
TEST(ListRevealTargets, Table) {
  // 101 items without an extent: item 50 is half-way.
  EXPECT_DOUBLE_EQ(estimatedRevealOffset(50, 101, 3000, std::nullopt, 0, 0, 50), 1500);
  // A single item would make count - 1 zero, so this case must not divide.
  EXPECT_DOUBLE_EQ(estimatedRevealOffset(0, 1, 3000, std::nullopt, 0, 0, 0), 0);
  // A grid of 4 with rows of 120 + 10 under a top padding of 12.
  EXPECT_DOUBLE_EQ(estimatedRevealOffset(9, 40, 3000, 120.0, 10, 12, 9 / 4), 272);
  // Column-major rows of 32 in 320.
  EXPECT_DOUBLE_EQ(columnMajorRevealTarget(12, 32, 0, 320), 96);
  // Row 1 starts at 32, above the offset of 96, so its top becomes the offset. Row 12 above ends
  // at 416 and needs 416 - 320 = 96.
  EXPECT_DOUBLE_EQ(columnMajorRevealTarget(1, 32, 96, 320), 32);
  // Row 5 spans 160 to 192, already inside 96 to 416, so the offset stays.
  EXPECT_DOUBLE_EQ(columnMajorRevealTarget(5, 32, 96, 320), 96);
  // A footered grid of 3 columns and 10 items: item 9 shows the footer.
  EXPECT_TRUE(isInLastRow(9, 10, 3));
  // Item 8 closes the third of four rows, 8 / 3 = 2, while item 9 begins the last.
  EXPECT_FALSE(isInLastRow(8, 10, 3));
}

TEST_F(ListView, ARevealJumpsToTheEstimateThenShowsTheRowWholeOnTheNextTurn) {
  window.resize(400, 400);
  state->setNavigator(params(101, 40));
  showWindow();
  const int maximum = view()->maximumOffset();
  // The reveal takes two queued steps. Single processEvents() calls follow instead of nextTurn(),
  // whose three rounds would run past the estimate before it could be checked.
  state->move(50);
  QCoreApplication::processEvents();  // the reveal: the estimate
  EXPECT_EQ(view()->offset(), maximum / 2);
  QCoreApplication::processEvents();  // the exact reveal
  EXPECT_TRUE(fullyVisible(50));
  // A further turn must not move the list again: the reveal ends once the row is whole.
  const int settled = view()->offset();
  nextTurn();
  EXPECT_EQ(view()->offset(), settled);

  state->setNavigator(params(20, 40));
  state->move(3);
  nextTurn();
  // An index past the end is clamped to the last item, 19. Revealing only scrolls, so the
  // highlight stays at 3.
  state->revealIndex(500);
  nextTurn();
  EXPECT_TRUE(fullyVisible(19));
  EXPECT_EQ(state->highlightedIndex(), 3);

  state->setNavigator(params(101, 40));
  view()->jumpTo(0);
  // In a hidden window the highlight may move, but the reveal must not scroll.
  window.hide();
  state->move(90);
  nextTurn();
  EXPECT_EQ(view()->offset(), 0);
}

TEST_F(ListView, AListWithHighlightedAndCheckedRows) {
  ListMultiSelection selection;
  KeyboardListNavigator p = params(12, 44);
  p.selection = &selection;
  // Non-empty names replace the "Item n" texts. They are set before the navigator because the
  // builder reads them as it fills the rows.
  names = {u"Amazing Grace"_s, u"Blackbird"_s,  u"Creep"_s,   u"Dancing Queen"_s, u"Everlong"_s, u"Fast Car"_s,
           u"Gravity"_s,       u"Hallelujah"_s, u"Imagine"_s, u"Jolene"_s,        u"Karma"_s,    u"Layla"_s};
  state->setNavigator(p);
  showWindow();
  state->move(2);
  // Each Shift+Down moves the highlight and extends the checked range from item 2, so two presses
  // leave it on item 4 with item 5 still unchecked.
  key(Qt::Key_Down, Qt::ShiftModifier);
  key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_TRUE(static_cast<TextRow*>(view()->rowWidget(4))->highlighted());
  EXPECT_TRUE(static_cast<TextRow*>(view()->rowWidget(3))->text().startsWith(u"[x]"_s));
  EXPECT_FALSE(static_cast<TextRow*>(view()->rowWidget(5))->text().startsWith(u"[x]"_s));
  writeTestImage(grab(), u"lists", u"list_highlighted_and_checked");
}

TEST_F(ListView, AutofocusTakesTheFocusOnlyOnACurrentRouteWithNothingElseFocused) {
  const auto autofocused = [this](QWidget* page) {
    KeyboardListNavigator p = params(5);
    p.autofocus = true;
    auto* list = new KeyboardListNavigatorState(page, timers);
    list->setNavigator(p);
    list->resize(200, 200);
    return list;
  };
  auto* home = new QWidget;
  auto* navigator = new qv::Navigator(home, &window);
  window.layout()->addWidget(navigator);
  // The fixture's own list is hidden to keep it out of the contest for the focus.
  state->hide();
  KeyboardListNavigatorState* onHome = autofocused(home);
  showWindow();
  nextTurn();
  EXPECT_TRUE(onHome->effectiveFocusNode()->hasFocus());

  auto* pushed = new QWidget;
  auto* field = new QLineEdit(pushed);
  navigator->push(pushed);
  field->setFocus();
  // The line edit already has the focus, and autofocus must not take it away from the user's
  // typing.
  KeyboardListNavigatorState* underField = autofocused(pushed);
  // A child added to a page that is already visible stays hidden until it is shown explicitly.
  underField->show();
  nextTurn();
  EXPECT_FALSE(underField->effectiveFocusNode()->hasFocus());

  // This list sits on the home page, now covered by the pushed one, so its route is not the
  // current one.
  KeyboardListNavigatorState* covered = autofocused(home);
  covered->show();
  nextTurn();
  EXPECT_FALSE(covered->effectiveFocusNode()->hasFocus());
}

}  // namespace
