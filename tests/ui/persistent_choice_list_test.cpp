// The persistent choice list: opening, picks, keys, placement, following
// its control, closing and look.
#include "ui/persistent_choice_list.h"

#include "controls_test_support.h"
#include "core/errors.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/widgets/icon_view.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using qv::choice_list_detail::ChoiceListView;

namespace {

// Supplies lists whose selection lives in the fixture. The list asks for the selected index
// through a callback, so a test can change selected at any time, and each pick is both recorded
// and made the new selection. The callbacks capture the fixture, so it must outlive the lists.
class ChoiceLists : public ControlWindow {
 protected:
  ChoiceListConfig config(int count = 5) {
    ChoiceListConfig c;
    for (int i = 0; i < count; ++i) {
      c.options.push_back({u"Option %1"_s.arg(i + 1),
                           [](qreal size, const QColor&) { return new IconView(ViewIcon::add, size); },
                           i == 0 ? std::optional(u"A4"_s) : std::nullopt});
    }
    c.selectedIndex = [this] { return selected; };
    c.onSelect = [this](int i) {
      picks.push_back(i);
      selected = i;
    };
    return c;
  }
  // Null when no list is open. With several it gives just one of them, so tests that care about
  // the number use openLists().
  ChoiceListView* openList() const { return window->findChild<ChoiceListView*>(); }
  int openLists() const {
    int n = 0;
    // Hidden entries are left out, so a list that is hidden but not yet deleted does not count as
    // open.
    for (QWidget* w : window->findChildren<QWidget*>(u"choice-list-entry"_s)) n += w->isVisible() ? 1 : 0;
    return n;
  }
  void settle() {
    QApplication::processEvents();
    // Real time for work that waits for a frame, such as the list taking the focus after its first
    // one.
    QTest::qWait(30);
    QApplication::processEvents(QEventLoop::AllEvents);
    // processEvents() does not reliably carry out deleteLater() when called straight from a test,
    // outside a running event loop, so pending deletions are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  int selected = 1;
  std::vector<int> picks;
};

TEST(ChoiceListPlacement, ClampedIntoTheOverlay) {
  const QSize overlay(800, 600);
  // Five rows of 40 and a padding of 6 above and below make a height of 212. A left edge at 700
  // would end at 876, so it moves back to 800 - 176 = 624.
  EXPECT_EQ(choiceListPlacement({700, 100}, overlay, 176, 5), QRectF(624, 100, 176, 212));
  // 500 + 212 is past the bottom at 600, so the top moves up to 388.
  EXPECT_EQ(choiceListPlacement({100, 500}, overlay, 176, 5), QRectF(100, 388, 176, 212));
  // 600 - 812 would give a top of -212, which is held at 0; the list then runs past the bottom.
  EXPECT_EQ(choiceListPlacement({100, 500}, overlay, 176, 20).top(), 0) << "812 high stays at the top";
  // An overlay narrower than the list cuts the width from 176 to 150 and puts the left edge at 0.
  EXPECT_EQ(choiceListPlacement({100, 100}, QSize(150, 600), 176, 5), QRectF(0, 100, 150, 212));
}

TEST_F(ChoiceLists, WithoutOptions_IsAnArgumentError) {
  auto* button = new QPushButton(u"Paper"_s);
  column->addWidget(button);
  show();
  EXPECT_THROW(showPersistentChoiceList(button, ChoiceListConfig{}), ArgumentError);
}

TEST_F(ChoiceLists, Opens_UnderTheControl_TakesTheFocusAfterItsFirstFrame_AtThePopUpLevel) {
  auto* button = new QPushButton(u"Paper"_s);
  column->addWidget(button, 0, Qt::AlignLeft);
  column->addStretch(1);
  show(800, 600);
  button->setFocus();
  showPersistentChoiceList(button, config());
  ChoiceListView* list = openList();
  ASSERT_TRUE(list);
  // Checked before any events run: the place, size and highlight are already right when the call
  // returns, and only the focus has to wait for settle().
  EXPECT_EQ(list->mapTo(window.get(), QPoint(0, 0)), button->mapTo(window.get(), QPoint(0, button->height())));
  EXPECT_EQ(list->size(), QSize(176, 212));
  EXPECT_EQ(list->highlighted(), 1) << "the selected index";
  settle();
  EXPECT_TRUE(list->hasFocus());
  EXPECT_EQ(list->parentWidget()->parentWidget(), window.get());
  // Its theme is the control's, through the overlay entry's owner.
  EXPECT_EQ(&themeForPainting(list), &theme());
}

TEST_F(ChoiceLists, MousePick_AppliesKeepsOpenHighlightsAndRefocuses) {
  auto* button = new QPushButton(u"Paper"_s);
  column->addWidget(button, 0, Qt::AlignLeft);
  column->addStretch(1);
  show(800, 600);
  int changed = 0;
  showPersistentChoiceList(button, config(), false, [&changed] { ++changed; });
  settle();
  ChoiceListView* list = openList();
  // Takes the focus away from the list first, so that the check after the click proves the pick
  // brought it back.
  button->setFocus();
  QTest::mouseClick(list->rows()[3], Qt::LeftButton);
  EXPECT_EQ(picks, std::vector<int>{3});
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(list->highlighted(), 3);
  EXPECT_TRUE(list->hasFocus());
  EXPECT_EQ(openLists(), 1);
  // The list is not told of this change. A repaint alone must pick it up through the selectedIndex
  // callback.
  selected = 4;  // changed elsewhere
  list->repaint();
  EXPECT_EQ(list->current(), 4) << "asked afresh at every paint";
}

TEST_F(ChoiceLists, Keys_WrapPickCloseAndConsumeEverything) {
  auto* field = new QLineEdit;
  column->addWidget(field);
  column->addStretch(1);
  show(800, 600);
  field->setFocus();
  // Starts on the last of five options, so the first Down has to wrap.
  selected = 4;
  showPersistentChoiceList(field, config());
  settle();
  ChoiceListView* list = openList();
  ASSERT_TRUE(list->hasFocus());
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->highlighted(), 0) << "last to first";
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(list->highlighted(), 4) << "first to last";
  // From 4 up to 3, which Return picks, then down to 4, which the keypad's Enter picks. The list
  // stays open between the two.
  QTest::keyClick(list, Qt::Key_Up);
  QTest::keyClick(list, Qt::Key_Return);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(picks, (std::vector<int>{3, 4}));
  // Keys that have no meaning for the list must still stop there and not reach the window behind
  // it.
  QTest::keyClick(list, Qt::Key_A);
  QTest::keyClick(list, Qt::Key_F5);
  QTest::keyRelease(list, Qt::Key_Down);
  EXPECT_EQ(list->highlighted(), 4) << "key-ups do nothing";
  EXPECT_TRUE(window->keysReached.empty()) << "every key is consumed";
  // The field had the focus before the list opened, so that is where closing must return it.
  QTest::keyClick(list, Qt::Key_Escape);
  settle();
  EXPECT_EQ(openLists(), 0);
  EXPECT_TRUE(field->hasFocus()) << "the focus goes back";
  EXPECT_TRUE(window->keysReached.empty());
}

TEST_F(ChoiceLists, Closing_TapOutsideTwiceAndTheControlGoingAway) {
  auto* button = new QPushButton(u"Paper"_s);
  column->addWidget(button, 0, Qt::AlignLeft);
  column->addStretch(1);
  show(800, 600);
  CloseChoiceList close = showPersistentChoiceList(button, config());
  settle();
  // Far to the right of the list, which is 176 wide at the left edge. The click goes to whichever
  // widget lies there, so the point is mapped into that widget's coordinates.
  QWidget* outside = window->childAt(700, 500);
  ASSERT_TRUE(outside);
  QTest::mouseClick(outside, Qt::LeftButton, {}, outside->mapFrom(window.get(), QPoint(700, 500)));
  settle();
  EXPECT_EQ(openLists(), 0);
  // The list is already gone after the outside click, so both calls check that the handle stays
  // harmless once there is nothing left to close.
  close();
  close();  // does nothing
  showPersistentChoiceList(button, config());
  settle();
  EXPECT_EQ(openLists(), 1);
  delete button;
  settle();
  EXPECT_EQ(openLists(), 0);
}

TEST_F(ChoiceLists, Anchor_FollowsItsControl_ReplacesItsListAndClosesWithIt) {
  auto* scroll = new QScrollArea;
  auto* content = new QWidget;
  // Taller than the window's 600, so there is room to scroll.
  content->setFixedSize(300, 1200);
  scroll->setWidget(content);
  // The anchor passes its open function to the builder, which connects it to the button; a click
  // on the control therefore opens the list.
  auto* anchor = new ChoiceListAnchor(
      config(),
      [](std::function<void()> open) {
        auto* b = new QPushButton(u"Margins"_s);
        QObject::connect(b, &QPushButton::clicked, std::move(open));
        return b;
      },
      content);
  anchor->move(10, 100);
  column->addWidget(scroll);
  show(800, 600);
  QTest::mouseClick(anchor->control(), Qt::LeftButton);
  settle();
  ChoiceListView* list = openList();
  ASSERT_TRUE(list);
  const QPoint before = list->mapTo(window.get(), QPoint(0, 0));
  // Scrolling down by 50 moves the control up by 50 in the window, and the list must move by the
  // same amount.
  scroll->verticalScrollBar()->setValue(50);
  QApplication::processEvents();
  EXPECT_EQ(list->mapTo(window.get(), QPoint(0, 0)), before - QPoint(0, 50));
  // No events are processed before the checks, so the list has to hide and come back together with
  // its control, at once.
  anchor->control()->hide();
  EXPECT_FALSE(list->isVisible());
  anchor->control()->show();
  EXPECT_TRUE(list->isVisible());

  // The first list is still open here, so this must replace it and not add a second.
  anchor->open();
  settle();
  EXPECT_EQ(openLists(), 1) << "one list per anchor";
  delete anchor;
  settle();
  EXPECT_EQ(openLists(), 0);
}

TEST_F(ChoiceLists, Look_RowsColoursAndAccessibility_DarkAndLight) {
  for (AppThemeChoice choice : {AppThemeChoice::backstage, AppThemeChoice::soundcheck}) {
    build(choice);
    auto* button = new QPushButton(u"Paper"_s);
    column->addWidget(button, 0, Qt::AlignLeft);
    column->addStretch(1);
    show(360, 320);
    // The pick state is shared by both rounds, so it is set again for each theme.
    selected = 1;
    showPersistentChoiceList(button, config(4));
    settle();
    ChoiceListView* list = openList();
    // Moves the highlight from 1 to 2 without a pick. Row 1 is then only selected, row 2 only
    // highlighted and row 3 neither, so each look can be sampled by itself.
    QTest::keyClick(list, Qt::Key_Down);  // highlight the third
    QApplication::processEvents();
    EXPECT_EQ(list->rows()[0]->height(), 40);
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(theme().pageBackground);
    window->render(&image);
    writeTestImage(image, u"ui", choice == AppThemeChoice::backstage ? u"choice_list_dark" : u"choice_list_light");
    const QColor surface = theme().scheme.surfaceContainerHigh;
    // 3 pixels down is inside the padding of 6, so the bare surface shows. The last argument
    // allows small rounding differences in the blended colours.
    EXPECT_TRUE(near(pixelOf(image, list, {list->width() / 2, 3}), surface, 3)) << "padding 6 above the rows";
    EXPECT_TRUE(near(pixelOf(image, list->rows()[1], {150, 3}), layOver(theme().accent(), 0.18, surface), 3));
    EXPECT_TRUE(near(pixelOf(image, list->rows()[2], {150, 3}), layOver(theme().scheme.onSurface, 0.08, surface), 3));
    EXPECT_TRUE(near(pixelOf(image, list->rows()[3], {150, 3}), surface, 3));
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(list->rows()[1]);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->role(), QAccessible::Button);
    EXPECT_TRUE(current->state().selected);
    // The highlight must not be reported as a selection: row 2 is highlighted but not the current
    // choice.
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(list->rows()[2])->state().selected);
  }
}

}  // namespace
