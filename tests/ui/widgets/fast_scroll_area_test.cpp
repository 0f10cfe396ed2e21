/*
 * Checks a fast scroll handle laid over a long list: first the plain arithmetic of its geometry,
 * then the widget, driven by sent mouse events and fake timers. The fixture puts 4000 px of
 * content in a 400 px area, so the scroll range is 3600 and the 88 px handle travels 312. A scroll
 * or a hover shows the handle, and a press starts a hold with the dimmed list, the marks and the
 * bubble. A release ends the hold, and so does a list that becomes too short.
 */
#include "ui/widgets/fast_scroll_area.h"

#include "fakes/fake_timers.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace qv {
// GoogleTest finds this by argument-dependent lookup, so it must sit in the mark's own namespace
// and not in the unnamed one. A failed comparison then prints marks like (B, 75.2).
void PrintTo(const FastScrollMark& mark, std::ostream* os) {
  *os << '(' << mark.label.toStdString() << ", " << mark.y << ')';
}
}  // namespace qv

namespace {

TEST(FastScrollGeometry, StrideIndexAndTravelFollowTheLayout) {
  const FastScrollMetrics m{0, 300, 200, 0};
  // Ten items in 4 columns make 3 rows. The content is range plus viewport, 300 + 200 = 500; less
  // the paddings 12 and 8 that leaves 480, or 160 a row. Offset 337 is 325 past the top padding,
  // so in row 2, whose first item is 8. Offsets outside the content are held to the first and last
  // rows.
  const FastScrollGeometry grid(10, 4, 12, 8);
  EXPECT_DOUBLE_EQ(grid.strideFor(m), 160);
  EXPECT_EQ(grid.indexAt(m, 337), 8);
  EXPECT_EQ(grid.indexAt(m, -50), 0);
  EXPECT_EQ(grid.indexAt(m, 10000), 8);
  EXPECT_DOUBLE_EQ(grid.startOffsetOf(m, 5), 12 + 160);
  // Without items, or with a stride of zero, there is no row to work out, and the answer is item
  // 0.
  EXPECT_EQ(FastScrollGeometry(0, 4, 12, 8).indexAt(m, 337), 0);
  EXPECT_EQ(FastScrollGeometry(10, 1, 0, 0, 0.0).indexAt(m, 337), 0);
  EXPECT_DOUBLE_EQ(FastScrollGeometry(10, 1, 0, 0, 40.0).strideFor(m), 40);
  EXPECT_DOUBLE_EQ(FastScrollGeometry::travelFraction(FastScrollMetrics{0, 0, 200, 0}, 50), 0);
  EXPECT_DOUBLE_EQ(FastScrollGeometry::travelFraction(m, 150), 0.5);
  EXPECT_DOUBLE_EQ(FastScrollGeometry::travelFraction(m, 900), 1);
  EXPECT_EQ(grid, FastScrollGeometry(10, 4, 12, 8));
  // A stride given as 160 differs from a derived one even where both measure 160, since the
  // derived one changes with the content.
  EXPECT_FALSE(grid == FastScrollGeometry(10, 4, 12, 8, 160.0));
  EXPECT_EQ(qHash(grid), qHash(FastScrollGeometry(10, 4, 12, 8)));

  // Long means a range of strictly more than twice the viewport. A viewport of zero would pass
  // that for a range of 1000, so it is ruled out separately.
  EXPECT_FALSE(isFastScrollLongList(FastScrollMetrics{0, 1000, 0, 0}));
  EXPECT_FALSE(isFastScrollLongList(FastScrollMetrics{0, 800, 400, 0}));
  EXPECT_TRUE(isFastScrollLongList(FastScrollMetrics{0, 801, 400, 0}));
}

// Rows of 40 px, each with its number, so a picture shows the list.
class Rows final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const AppTheme& theme = themeForPainting(this);
    painter.fillRect(rect(), theme.scheme.surface);
    painter.setPen(theme.scheme.onSurface);
    for (int row = 0; row * 40 < height(); ++row) {
      painter.drawText(QRect(16, row * 40, width() - 32, 40), Qt::AlignVCenter, QStringLiteral("Song %1").arg(row));
      painter.fillRect(QRect(0, row * 40 + 39, width(), 1), theme.scheme.outlineVariant);
    }
  }
};

// 100 rows of 40 in a 400-high area unless told otherwise, labelled A for
// items 0-9, B for 10-14 and C for the rest.
class FastScroll : public testing::Test {
 protected:
  void SetUp() override {
    scope = new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    window.setFont(testFont(13));
    window.resize(320, 400);
    scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content = new Rows;
    setContentHeight(4000);
    scroll->setWidget(content);
    // The scroll area is passed twice: as the widget to show and as the one whose position is
    // followed. The test without a scroll area passes a label and null instead.
    area = new FastScrollArea(scroll, scroll, std::make_shared<FastScrollGeometry>(100, 1), &window, timers);
    area->setGeometry(0, 0, 320, 400);
    area->setLabels(labelsAbc());
    window.show();
    drainEvents();
  }

  static std::shared_ptr<const QStringList> labelsAbc() {
    QStringList labels;
    for (int i = 0; i < 100; ++i) labels << QString(QChar(i < 10 ? u'A' : i < 15 ? u'B' : u'C'));
    return std::make_shared<const QStringList>(labels);
  }
  // The drain lets the scroll area take in the new size, so that the bar's range is up to date on
  // return: the height less 400, such as 801 for 1201.
  void setContentHeight(int h) {
    content->setFixedSize(300, h);
    drainEvents();
  }
  QScrollBar* bar() const { return scroll->verticalScrollBar(); }
  QWidget* handle() const { return area->findChild<QWidget*>(QStringLiteral("fast-scroll-handle")); }
  QWidget* view(const char* name) const { return area->findChild<QWidget*>(QString::fromLatin1(name)); }
  // Some views exist only during a hold, so a missing one counts as not shown.
  bool shows(const char* name) const { return view(name) && view(name)->isVisible(); }

  void mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button = Qt::NoButton,
             Qt::MouseButtons buttons = Qt::NoButton) {
    // `button` is the one that changed, `buttons` those down after the event. A drag therefore has
    // no button but left held, and a release has left but none held.
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  // The pointer over the list at `x` of the area.
  void hoverAt(int x) { mouse(scroll->viewport(), QEvent::MouseMove, QPoint(x, 100)); }
  void pressHandle() { mouse(handle(), QEvent::MouseButtonPress, QPoint(20, 40), Qt::LeftButton, Qt::LeftButton); }
  // Meant for one move per hold. The local point is mapped through the handle's present place,
  // which a drag changes, so a second call would count `dy` from there and not from the press.
  void dragHandleBy(int dy) { mouse(handle(), QEvent::MouseMove, QPoint(20, 40 + dy), Qt::NoButton, Qt::LeftButton); }
  void releaseHandle() { mouse(handle(), QEvent::MouseButtonRelease, QPoint(20, 40), Qt::LeftButton, Qt::NoButton); }
  void drag(int dy) {
    pressHandle();
    dragHandleBy(dy);
    releaseHandle();
  }

  QImage grabbed() {
    pumpFor(300ms);  // the handle's fade-in and held colours
    return area->grab().toImage();
  }

  QWidget window;
  ThemeScope* scope = nullptr;
  FakeTimers timers;
  QScrollArea* scroll = nullptr;
  QWidget* content = nullptr;
  FastScrollArea* area = nullptr;
};

TEST_F(FastScroll, ARangeOfExactlyTwiceTheViewportIsNotLongAndOneMorePixelIs) {
  setContentHeight(1200);
  ASSERT_EQ(bar()->maximum(), 800);
  bar()->setValue(100);
  // x 310 is inside the hover column, so neither a scroll nor a hover brings up the handle of a
  // list that is not long.
  hoverAt(310);
  EXPECT_FALSE(area->isLong());
  EXPECT_FALSE(area->isHandleShown());
  EXPECT_FALSE(shows("fast-scroll-handle"));

  setContentHeight(1201);
  bar()->setValue(200);
  EXPECT_TRUE(area->isLong());
  EXPECT_TRUE(area->isHandleShown());
  EXPECT_TRUE(shows("fast-scroll-handle"));
}

TEST_F(FastScroll, TheHandleFadesAfterTheLastScrollUnlessHoveredOrHeld) {
  EXPECT_FALSE(area->isHandleShown());
  bar()->setValue(100);
  EXPECT_TRUE(area->isHandleShown());
  timers.advance(1000ms);
  bar()->setValue(200);
  // The second scroll restarted the wait: by now 2499 ms have passed since the first one, and the
  // handle is still there.
  timers.advance(1499ms);
  EXPECT_TRUE(area->isHandleShown());
  timers.advance(1ms);
  EXPECT_FALSE(area->isHandleShown());
  EXPECT_TRUE(handle()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a hidden handle ignores the pointer";

  // In the rightmost 44 px it stays; leaving that column fades it 1.5 s later.
  hoverAt(320 - 44);
  // Hovering brings the hidden handle back without any scroll. The column starts at x 276, so 275
  // further down is the first pixel outside.
  EXPECT_TRUE(area->isHandleShown());
  bar()->setValue(300);
  timers.advance(5s);
  EXPECT_TRUE(area->isHandleShown());
  hoverAt(320 - 45);
  timers.advance(1499ms);
  EXPECT_TRUE(area->isHandleShown());
  timers.advance(1ms);
  EXPECT_FALSE(area->isHandleShown());

  // Held, it stays; released, another 1.5 s.
  bar()->setValue(400);
  pressHandle();
  timers.advance(5s);
  EXPECT_TRUE(area->isHandleShown());
  releaseHandle();
  EXPECT_EQ(bar()->value(), 400) << "a press without a move does not scroll";
  timers.advance(1499ms);
  EXPECT_TRUE(area->isHandleShown());
  timers.advance(1ms);
  EXPECT_FALSE(area->isHandleShown());
  EXPECT_EQ(timers.pending(), 0);
}

TEST_F(FastScroll, TheListsOwnScrollBarIsOffWhileLong) {
  EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  setContentHeight(1000);
  EXPECT_FALSE(area->isLong());
  EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(FastScroll, HoldingTheHandleDimsTheListAndShowsMarksAndTheBubble) {
  ASSERT_EQ(bar()->maximum(), 3600);
  pressHandle();
  EXPECT_TRUE(area->isHeld());
  EXPECT_TRUE(shows("fast-scroll-dim"));
  // A mark stands at 44, half the handle, plus its item's share of the 312 travel. B starts at
  // item 10 of 100, so 44 + 31.2 = 75.2. By the same sum C, from item 15, would stand at 90.8,
  // just 15.6 below B, and it gets no mark.
  EXPECT_EQ(area->marks(), (QList<FastScrollMark>{{QStringLiteral("A"), 44}, {QStringLiteral("B"), 75.2}}));
  EXPECT_DOUBLE_EQ(area->marksWidth(), 24);
  EXPECT_TRUE(shows("fast-scroll-marks"));
  EXPECT_TRUE(view("fast-scroll-mark-1"));
  EXPECT_FALSE(view("fast-scroll-mark-2"));
  EXPECT_EQ(view("fast-scroll-marks")->geometry(), QRect(320 - 50 - 24, 0, 24, 400));

  // 156 is half of the 312 travel, so the list goes to half of its range, 1800 of 3600.
  dragHandleBy(156);
  EXPECT_EQ(bar()->value(), 1800);
  EXPECT_DOUBLE_EQ(area->handleTop(), 156);
  EXPECT_EQ(handle()->geometry(), QRect(320 - 44, 156, 44, 88));
  EXPECT_EQ(area->labelBesideHandle(), QStringLiteral("C"));
  ASSERT_TRUE(shows("fast-scroll-bubble"));
  // right() is the last column inside the rectangle, hence the extra 1 to get the gap to the
  // area's edge.
  EXPECT_EQ(320 - view("fast-scroll-bubble")->geometry().right() - 1, 82);
  EXPECT_EQ(view("fast-scroll-bubble")->geometry().top(), 156 - 12);

  writeTestImage(grabbed(), u"widgets", u"fast_scroll_held_backstage");
  scope->setTheme(buildAppTheme(AppThemeChoice::warmUp));
  ASSERT_FALSE(themeOf(area).isDark());
  writeTestImage(grabbed(), u"widgets", u"fast_scroll_held_warm_up");

  releaseHandle();
  EXPECT_FALSE(area->isHeld());
  EXPECT_TRUE(area->marks().isEmpty());
  EXPECT_FALSE(shows("fast-scroll-dim"));
  EXPECT_FALSE(shows("fast-scroll-bubble"));
  EXPECT_FALSE(view("fast-scroll-mark-0"));
}

TEST_F(FastScroll, DraggingTheFullTravelOrBeyondLandsExactlyOnTheEnd) {
  // 312 is exactly the travel and 400 overshoots it. Both must give 3600, with no pixel lost to
  // rounding.
  for (int by : {312, 400}) {
    bar()->setValue(0);
    drag(by);
    EXPECT_EQ(bar()->value(), 3600) << "by " << by;
  }
  drag(-1000);
  EXPECT_EQ(bar()->value(), 0);
}

TEST_F(FastScroll, ALabelOffsetSkipsTheHeaderLabelAndNoLabelsShowNoMarks) {
  QStringList labels{QStringLiteral("Header")};
  labels << *labelsAbc();
  // The offset is added to the item's index: item 0 reads label 1, "A", and "Header" at 0 is
  // passed over.
  area->setLabels(std::make_shared<const QStringList>(labels), 1);
  pressHandle();
  EXPECT_EQ(area->labelBesideHandle(), QStringLiteral("A"));
  EXPECT_EQ(area->marks().first().label, QStringLiteral("A"));
  releaseHandle();

  // Null labels are allowed: the hold still works and dims the list, but there is nothing to write
  // in marks or bubble.
  area->setLabels(nullptr);
  pressHandle();
  EXPECT_TRUE(shows("fast-scroll-dim"));
  EXPECT_FALSE(shows("fast-scroll-marks"));
  EXPECT_FALSE(shows("fast-scroll-bubble"));
  EXPECT_TRUE(area->marks().isEmpty());
}

TEST_F(FastScroll, TheBubbleSetsOneCharacterLargeAndTwoWordsOnTwoLinesAsPlainText) {
  const struct {
    const char* label;
    const char* shown;
    int size;
  } cases[] = {{"x", "x", 60}, {"Bass Songs", "Bass\nSongs", 30}, {"<b>x</b>", "<b>x</b>", 30}};
  QMap<QString, int> inkColumns;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // All 100 items share the label, so the bubble shows it wherever the handle stands.
    area->setLabels(std::make_shared<const QStringList>(QStringList(100, QString::fromUtf8(c.label))));
    pressHandle();
    auto* bubble = area->findChild<FastScrollBubble*>();
    ASSERT_TRUE(bubble && bubble->isVisible());
    EXPECT_EQ(bubble->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(bubble->fontSize(), c.size);
    const QImage painted = bubble->grab().toImage();
    const QColor primary = themeOf(area).scheme.primary;
    int columns = 0;
    // Counts the columns with at least one pixel unlike the bubble's fill. A rim of 10 px is left
    // out so that the bubble's edges do not count as ink.
    for (int x = 10; x < painted.width() - 10; ++x) {
      bool ink = false;
      for (int y = 10; y < painted.height() - 10 && !ink; ++y) ink = painted.pixelColor(x, y) != primary;
      columns += ink;
    }
    inkColumns[QString::fromUtf8(c.label)] = columns;
    releaseHandle();
  }
  // Read as markup, "<b>x</b>" would be one bold letter; drawn as text it
  // spans the bubble.
  EXPECT_GT(inkColumns[QStringLiteral("<b>x</b>")], 2 * inkColumns[QStringLiteral("x")]);
}

TEST_F(FastScroll, InAFourColumnGridTheItemBesideTheHandleStartsARow) {
  area->setItemGeometry(std::make_shared<FastScrollGeometry>(400, 4));
  QStringList labels;
  // Each label is its item's index, so the label read back tells which item was chosen. The steps
  // of 13 then try 25 handle positions, both ends of the travel included.
  for (int i = 0; i < 400; ++i) labels << QString::number(i);
  area->setLabels(std::make_shared<const QStringList>(labels));
  for (int by = 0; by <= 312; by += 13) {
    bar()->setValue(0);
    pressHandle();
    dragHandleBy(by);
    const std::optional<QString> label = area->labelBesideHandle();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->toInt() % 4, 0) << "by " << by;
    releaseHandle();
  }
}

TEST_F(FastScroll, AListThatStopsBeingLongWhileHeldDropsTheHoldAndItsViews) {
  auto* details = new QLabel(QStringLiteral("3:45"));
  auto* hider = new FastScrollHideWhileHeld(details, content);
  hider->setGeometry(200, 10, 60, 20);
  EXPECT_DOUBLE_EQ(hider->childOpacity(), 1);

  pressHandle();
  // Hiding changes the opacity alone; the widget keeps its place and size.
  EXPECT_DOUBLE_EQ(hider->childOpacity(), 0);
  EXPECT_EQ(hider->geometry(), QRect(200, 10, 60, 20));

  // Leaves a range of 200, so the hold ends without a release. The move sent afterwards, with the
  // button still down, must not scroll the list.
  setContentHeight(600);
  EXPECT_FALSE(area->isLong());
  EXPECT_FALSE(area->isHeld());
  EXPECT_FALSE(shows("fast-scroll-handle"));
  EXPECT_FALSE(shows("fast-scroll-dim"));
  EXPECT_FALSE(shows("fast-scroll-marks"));
  EXPECT_TRUE(area->marks().isEmpty());
  EXPECT_DOUBLE_EQ(hider->childOpacity(), 1);
  dragHandleBy(100);
  EXPECT_EQ(bar()->value(), bar()->minimum());
  EXPECT_EQ(timers.pending(), 0);
}

TEST(FastScrollWithoutScrollArea, TheHandleSitsAtTheTopAndADragDoesNothing) {
  QWidget window;
  new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
  FakeTimers timers;
  // With null for the scroll area there is no range to travel: the handle exists but stays at the
  // top, and a press starts no hold.
  auto* area = new FastScrollArea(new QLabel(QStringLiteral("list")), nullptr,
                                  std::make_shared<FastScrollGeometry>(100, 1), &window, timers);
  area->setGeometry(0, 0, 300, 400);
  window.show();
  drainEvents();
  auto* handle = area->findChild<QWidget*>(QStringLiteral("fast-scroll-handle"));
  ASSERT_TRUE(handle);
  EXPECT_EQ(area->handleTop(), 0);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 40), QPointF(handle->mapToGlobal(QPoint(20, 40))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &press);
  EXPECT_FALSE(area->isHeld());
  EXPECT_EQ(area->labelBesideHandle(), std::nullopt);
}

}  // namespace
