// The chart gesture layer, as scenarios of hand-built touch events with
// explicit timestamps over a plain scroll area with a tall child (the
// stand-in for any chart).
#include "ui/chart/chart_gesture_layer.h"

#include "chart_view_host.h"
#include "chordpro/chordpro_parser.h"
#include "fakes/fake_timers.h"
#include "support/run_task.h"
#include "ui/chart/chart_row_views.h"
#include "ui/chart/chord_pro_view.h"
#include "ui/chart/tab_block.h"

#include <gtest/gtest.h>
#include <QNativeGestureEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTest>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace qv::test {
namespace {

// What the layer's callbacks reported, in order of arrival. A tap is stored as its x and the width
// passed with it. stopNotifications is the exception: the test sets it, and it becomes the answer
// to each scroll notification.
struct Recorded {
  std::vector<qreal> scales;
  std::vector<bool> fits;
  std::vector<std::pair<qreal, qreal>> taps;
  int previous = 0;
  int next = 0;
  int notifications = 0;
  bool stopNotifications = false;
};

struct Scene {
  // Builds a 400 by 300 layer over content of the given height, so the default of 2000 scrolls and
  // 100 fits. With ownsScroll false the layer still shows the area but is given no area to scroll.
  // A step of nullopt means scales are not quantized. The callbacks capture this, so a Scene has
  // to stay where it was built.
  explicit Scene(bool ownsScroll = true, std::optional<qreal> step = 2.0, int contentHeight = 2000,
                 bool withTap = false, bool withSwipes = true) {
    area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    content = new QWidget;
    content->resize(400, contentHeight);
    area->setWidget(content);
    ChartGestureLayer::Callbacks callbacks;
    // Read at the time of the call, so a test can change current between gestures.
    callbacks.currentScale = [this] { return current; };
    callbacks.onScale = [this](qreal v) { seen.scales.push_back(v); };
    callbacks.onFitsChanged = [this](bool f) { seen.fits.push_back(f); };
    callbacks.onScrollNotification = [this](const ScrollNotification&) {
      ++seen.notifications;
      return seen.stopNotifications;
    };
    // Without withTap or withSwipes the callbacks stay empty, so the layer meets a host that does
    // not handle these gestures.
    if (withTap) callbacks.onTap = [this](qreal x, qreal w) { seen.taps.emplace_back(x, w); };
    if (withSwipes) {
      callbacks.onSwipePrevious = [this] { ++seen.previous; };
      callbacks.onSwipeNext = [this] { ++seen.next; };
    }
    layer = std::make_unique<ChartGestureLayer>(area, ownsScroll ? area : nullptr, step, callbacks, nullptr, timers);
    layer->resize(400, 300);
    layer->show();
    // The first fits report must have arrived by the time the constructor returns, since tests
    // read seen.fits straight away.
    drainEvents();
  }

  // Takes a point in layer coordinates and adds the matching global position, as the event needs
  // both.
  QEventPoint point(int id, QEventPoint::State state, QPointF at) const {
    return QEventPoint(id, state, at, layer->mapToGlobal(at));
  }
  // Delivers the event straight to the layer, so no window system hit testing takes part. The time
  // is set by hand in milliseconds, which makes velocities exact and independent of how fast the
  // test runs.
  void send(QEvent::Type type, QList<QEventPoint> points, quint64 time) {
    QTouchEvent event(type, device.get(), Qt::NoModifier, points);
    event.setTimestamp(time);
    QCoreApplication::sendEvent(layer.get(), &event);
  }
  void down(QPointF at, quint64 t) { send(QEvent::TouchBegin, {point(0, QEventPoint::Pressed, at)}, t); }
  void move(QPointF at, quint64 t) { send(QEvent::TouchUpdate, {point(0, QEventPoint::Updated, at)}, t); }
  void up(QPointF at, quint64 t) { send(QEvent::TouchEnd, {point(0, QEventPoint::Released, at)}, t); }
  // A one-finger flick at (vx, vy) px/s over 100 ms.
  void flick(qreal vx, qreal vy, quint64 t0 = 0) {
    const QPointF start(200, 150);
    down(start, t0);
    // At 400 px/s the finger is 20 px along after 50 ms and 40 px after 100 ms. It lifts at the
    // place and time of the last move, so there is no pause to lower the speed.
    move(start + QPointF(vx, vy) * 0.05, t0 + 50);
    move(start + QPointF(vx, vy) * 0.1, t0 + 100);
    up(start + QPointF(vx, vy) * 0.1, t0 + 100);
  }
  // Puts two fingers down, from apart, and moves the second until they are to apart, a factor of
  // to / from. The fingers stay down; releaseBoth or further events end the gesture.
  void pinch(qreal from, qreal to, quint64 t0 = 0) {
    const QPointF a(100, 150);
    send(QEvent::TouchBegin, {point(0, QEventPoint::Pressed, a), point(1, QEventPoint::Pressed, a + QPointF(from, 0))},
         t0);
    send(QEvent::TouchUpdate,
         {point(0, QEventPoint::Stationary, a), point(1, QEventPoint::Updated, a + QPointF(to, 0))}, t0 + 20);
  }
  void releaseBoth(quint64 t) {
    const QPointF a(100, 150);
    send(QEvent::TouchEnd, {point(0, QEventPoint::Released, a), point(1, QEventPoint::Released, a)}, t);
  }
  int offset() const { return area->verticalScrollBar()->value(); }

  std::unique_ptr<QPointingDevice> device{QTest::createTouchDevice()};
  FakeTimers timers;
  Recorded seen;
  qreal current = 16;
  // Not deleted by the Scene: the layer takes the area in. The pointer is stale once the layer is
  // destroyed or a test deletes the area, and offset() must not be called after that.
  QScrollArea* area = nullptr;
  QWidget* content = nullptr;
  // Declared last, so it is destroyed first, while the timers it was given and the records its
  // callbacks write to still exist.
  std::unique_ptr<ChartGestureLayer> layer;
};

TEST(ChartGestureLayer, TouchDrag_OnAnOwnedChart_ScrollsVerticallyAndFlings) {
  // GIVEN a layer that owns the chart's scrolling
  Scene scene;
  // WHEN a finger moves up 100 and sideways 100, then lifts
  scene.down({200, 250}, 0);
  scene.move({250, 200}, 50);
  scene.move({300, 150}, 100);
  // THEN the chart followed the vertical movement only
  EXPECT_EQ(scene.layer->state(), ChartGestureLayer::State::dragging);
  // The finger rose from 250 to 150, and the offset matches the full 100: the distance needed to
  // recognise the drag is not lost.
  EXPECT_NEAR(scene.offset(), 100, 1);
  scene.up({300, 150}, 100);
  // AND it flings on behind the injected clock
  EXPECT_TRUE(scene.layer->flinging());
  scene.timers.advance(std::chrono::milliseconds(2000));
  EXPECT_FALSE(scene.layer->flinging());
  // The drag alone gives 100, so passing 120 takes the fling, which has come to rest within the
  // 2000 ms.
  EXPECT_GT(scene.offset(), 120);
}

TEST(ChartGestureLayer, MouseAndWheel_OnAnOwnedChart_OnlyTheWheelScrolls) {
  Scene scene;
  // A mouse drag does nothing in the layer.
  QTest::mousePress(scene.content, Qt::LeftButton, {}, QPoint(200, 250));
  // The same movement by a finger would scroll the chart by about 150.
  QTest::mouseMove(scene.content, QPoint(200, 100));
  QTest::mouseRelease(scene.content, Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_EQ(scene.offset(), 0);
  EXPECT_EQ(scene.layer->state(), ChartGestureLayer::State::idle);
  // The wheel still scrolls the area.
  QWheelEvent wheel(QPointF(200, 150), scene.area->mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // A wheel event goes to the area's viewport and not to the layer. An angle delta of -120 is one
  // notch down.
  QCoreApplication::sendEvent(scene.area->viewport(), &wheel);
  EXPECT_GT(scene.offset(), 0);
}

TEST(ChartGestureLayer, StylusAndEraserDrag_OnAnOwnedChart_ScrollLikeTouch) {
  for (const QPointingDevice::PointerType kind :
       {QPointingDevice::PointerType::Pen, QPointingDevice::PointerType::Eraser}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // GIVEN a layer that owns the chart's scrolling, and a stylus end
    Scene scene;
    // The pointer type is the only difference between the two rounds, so pen tip and eraser must
    // be treated alike.
    const QPointingDevice stylus(QStringLiteral("stylus"), 4242, QInputDevice::DeviceType::Stylus, kind,
                                 QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    // Takes the point in layer coordinates and maps it to the receiving widget on each call. That
    // matters because content moves as the chart scrolls: the same layer point is another point of
    // content after a move. Returns whether the event was accepted.
    const auto send = [&](QWidget* to, QEvent::Type type, QPointF at, quint64 time) {
      const QPointF global = scene.layer->mapToGlobal(at);
      // A move changes no button but still has the left one held; a release names the left button
      // and leaves none held.
      const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
      const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
      QTabletEvent event(type, &stylus, to->mapFromGlobal(global), global, 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, button,
                         buttons);
      event.setTimestamp(time);
      QCoreApplication::sendEvent(to, &event);
      return event.isAccepted();
    };
    // WHEN it drags up 100 on the chart, whose tablet events bubble up
    EXPECT_TRUE(send(scene.content, QEvent::TabletPress, {200, 250}, 0));
    send(scene.content, QEvent::TabletMove, {200, 200}, 50);
    send(scene.content, QEvent::TabletMove, {200, 150}, 100);
    // THEN the chart followed it, the layer taking it as a finger
    EXPECT_EQ(scene.layer->state(), ChartGestureLayer::State::dragging);
    EXPECT_NEAR(scene.offset(), 100, 1);
    send(scene.content, QEvent::TabletRelease, {200, 150}, 100);
    EXPECT_EQ(scene.layer->state(), ChartGestureLayer::State::idle);
    // AND a quick drag flings on by its own time stamps
    send(scene.layer.get(), QEvent::TabletPress, {200, 250}, 1000);
    send(scene.layer.get(), QEvent::TabletMove, {200, 200}, 1050);
    send(scene.layer.get(), QEvent::TabletRelease, {200, 150}, 1100);
    EXPECT_TRUE(scene.layer->flinging());
    scene.timers.advance(std::chrono::milliseconds(2000));
    // The two drags account for 200 at most, so an offset above 220 requires the fling.
    EXPECT_GT(scene.offset(), 220);
  }
}

TEST(ChartGestureLayer, SmallMove_WithinTheSlop_StaysATap) {
  struct Case {
    bool ownsScroll;
    qreal move;
    bool tap;
  };
  // Where the layer owns scrolling, the limit lies between 8 and 12 px, beyond which the movement
  // becomes a drag. Without an area to scroll, 16 px is still a tap.
  for (const Case& c : std::vector<Case>{{true, 8, true}, {true, 12, false}, {false, 16, true}}) {
    Scene scene(c.ownsScroll, 2.0, 2000, true);
    scene.down({100, 200}, 0);
    scene.move({100, 200 - c.move}, 200);
    scene.up({100, 200 - c.move}, 400);
    EXPECT_EQ(scene.seen.taps.size(), c.tap ? 1u : 0u) << c.move;
    if (c.tap) {
      // The tap carries its x and the width of the layer, so the host can tell which part of the
      // chart was hit.
      EXPECT_EQ(scene.seen.taps.front(), (std::pair<qreal, qreal>(100, 400)));
    }
    if (!c.ownsScroll) {
      EXPECT_EQ(scene.offset(), 0);
    }
  }
}

TEST(ChartGestureLayer, SecondFinger_DuringADrag_CancelsWithoutAFlingAndPinches) {
  Scene scene;
  scene.down({100, 250}, 0);
  scene.move({100, 150}, 50);
  ASSERT_EQ(scene.layer->state(), ChartGestureLayer::State::dragging);
  scene.current = 20;  // the pinch reads its own base
  // This sends a new TouchBegin with both fingers while the drag is still open. The scale at that
  // moment is the base: 20 * 1.2 = 24. A base read when the first finger landed would have been
  // 16.
  scene.pinch(100, 120, 60);
  EXPECT_EQ(scene.layer->state(), ChartGestureLayer::State::pinching);
  scene.releaseBoth(200);
  // The drag covered 100 px in 50 ms, fast enough to fling had it ended with a lift.
  EXPECT_FALSE(scene.layer->flinging());
  EXPECT_EQ(scene.seen.scales, (std::vector<qreal>{24}));
  EXPECT_EQ(scene.seen.previous + scene.seen.next, 0);
}

TEST(ChartGestureLayer, Pinch_WithAStep_SendsEachStepOnceOutsideTheDeadZone) {
  Scene scene;
  const QPointF a(100, 150);
  scene.send(QEvent::TouchBegin,
             {scene.point(0, QEventPoint::Pressed, a), scene.point(1, QEventPoint::Pressed, a + QPointF(100, 0))}, 0);
  quint64 t = 0;
  // These stay in the dead zone. Rounding alone would not hold them back: 16 * 1.08 = 17.28 is
  // nearest to 18 and 16 * 0.92 = 14.72 to 14, so the zone has to be checked apart from the step.
  for (const qreal factor : {1.05, 0.92, 1.08}) {
    scene.send(QEvent::TouchUpdate,
               {scene.point(0, QEventPoint::Stationary, a),
                scene.point(1, QEventPoint::Updated, a + QPointF(100 * factor, 0))},
               t += 10);
  }
  EXPECT_TRUE(scene.seen.scales.empty());
  // Factors refer to the starting distance of 100. 1.09 gives 17.44, sent as 18; 1.095 gives
  // 17.52, again 18 and not repeated. 0.91 and 0.905 both land on 14, which is sent once.
  for (const qreal factor : {1.09, 1.095, 0.91, 0.905}) {
    scene.send(QEvent::TouchUpdate,
               {scene.point(0, QEventPoint::Stationary, a),
                scene.point(1, QEventPoint::Updated, a + QPointF(100 * factor, 0))},
               t += 10);
  }
  EXPECT_EQ(scene.seen.scales, (std::vector<qreal>{18, 14}));
  // Halfway values round away from zero: 17 / 2 = 8.5 becomes 9 steps, and the negative side
  // mirrors it.
  EXPECT_EQ(quantizeToStep(17, 2), 18);
  EXPECT_EQ(quantizeToStep(-17, 2), -18);
}

TEST(ChartGestureLayer, Pinch_WithoutAStep_FollowsFromTheFirstUpdate) {
  Scene scene(true, std::nullopt);
  scene.current = 1.5;
  // A factor of 1.04 would fall in the dead zone of a stepped pinch. Without a step it is passed
  // on at once and unrounded, as 1.56.
  scene.pinch(100, 104);
  ASSERT_EQ(scene.seen.scales.size(), 1u);
  EXPECT_NEAR(scene.seen.scales.front(), 1.5 * 1.04, 1e-9);
}

TEST(ChartGestureLayer, TrackpadPinch_ZoomsAndNeverScrollsOrSwipes) {
  Scene scene;
  const auto native = [&](Qt::NativeGestureType type, qreal value) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(100, 100), QPointF(100, 100),
                              scene.layer->mapToGlobal(QPointF(100, 100)), value, QPointF());
    QCoreApplication::sendEvent(scene.layer.get(), &event);
  };
  native(Qt::BeginNativeGesture, 0);
  // The value is a change relative to 1, so 0.2 means a factor of 1.2: 16 * 1.2 = 19.2, which the
  // step of 2 turns into 20.
  native(Qt::ZoomNativeGesture, 0.2);
  native(Qt::EndNativeGesture, 0);
  EXPECT_EQ(scene.seen.scales, (std::vector<qreal>{20}));
  EXPECT_EQ(scene.offset(), 0);
  EXPECT_EQ(scene.seen.previous + scene.seen.next, 0);
}

TEST(ChartGestureLayer, Flick_WithAllPointersUp_SwipesByItsVelocity) {
  struct Case {
    qreal vx;
    qreal vy;
    int previous;
    int next;
  };
  // Rightwards means previous and leftwards means next. A speed of 300 is enough and 250 is not.
  // With 400 sideways, a vertical speed of 100 is tolerated, while 250 prevents the swipe.
  const std::vector<Case> cases = {
      {400, 100, 1, 0}, {-400, 100, 0, 1}, {300, 0, 1, 0}, {250, 0, 0, 0}, {400, 250, 0, 0}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Scene scene;
    scene.flick(c.vx, c.vy);
    EXPECT_EQ(scene.seen.previous, c.previous) << c.vx << " / " << c.vy;
    EXPECT_EQ(scene.seen.next, c.next) << c.vx << " / " << c.vy;
  }
}

TEST(ChartGestureLayer, Flick_AfterAPinchInTheSameGesture_DoesNotSwipeUntilTheNextGesture) {
  Scene scene;
  scene.pinch(100, 150);
  const QPointF a(100, 150);
  // The second finger lifts and the first goes on, moving 40 px in the last 50 ms. That is 800
  // px/s, well over what a swipe needs, so only the earlier pinch can hold it back.
  scene.send(QEvent::TouchUpdate,
             {scene.point(0, QEventPoint::Updated, a + QPointF(40, 0)), scene.point(1, QEventPoint::Released, a)}, 50);
  scene.move(a + QPointF(80, 0), 100);
  scene.up(a + QPointF(80, 0), 100);
  EXPECT_EQ(scene.seen.previous, 0);
  // A new TouchBegin after the fingers have lifted clears that, and the same kind of flick counts
  // again.
  scene.flick(400, 0, 1000);
  EXPECT_EQ(scene.seen.previous, 1);

  Scene quiet(true, 2.0, 2000, false, false);
  quiet.flick(400, 0);  // no callback: nothing happens
  EXPECT_EQ(quiet.layer->state(), ChartGestureLayer::State::idle);
}

TEST(ChartGestureLayer, NoScrollArea_OrAGoneOne_StartsNoScrollDrag) {
  Scene scene(false);
  scene.down({100, 250}, 0);
  scene.move({100, 100}, 50);
  EXPECT_NE(scene.layer->state(), ChartGestureLayer::State::dragging);
  scene.up({100, 100}, 60);

  Scene gone;
  // The layer was given this area for scrolling and must notice that it is gone. From here on the
  // test asks for the layer's state only, as scene.area is stale.
  delete gone.area;  // the chart went away with its area
  gone.down({100, 250}, 0);
  gone.move({100, 100}, 50);
  EXPECT_NE(gone.layer->state(), ChartGestureLayer::State::dragging);
  gone.up({100, 100}, 60);
}

TEST(ChartGestureLayer, Disposal_DuringADrag_EndsTheDragOnItsArea) {
  Scene scene;
  scene.down({100, 250}, 0);
  scene.move({100, 150}, 50);
  ASSERT_TRUE(ScrollNotifier::of(scene.area).dragging());
  QScrollArea* area = scene.area;
  area->setParent(nullptr);  // keep the area alive past the layer
  scene.layer.reset();
  // The notifier belongs to the area, which outlives the layer here. A drag left open would keep
  // it reporting a drag that no finger can end.
  EXPECT_FALSE(ScrollNotifier::of(area).dragging());
  // Detached from the layer above, the area has no owner left to delete it.
  delete area;
}

TEST(ChartGestureLayer, MarkedInnerArea_TakesTheTouchDragItself) {
  Scene scene;
  auto* inner = new QScrollArea(scene.content);
  auto* tall = new QWidget;
  tall->resize(200, 1000);
  inner->setWidget(tall);
  inner->setGeometry(0, 0, 300, 200);
  inner->show();
  // The mark is what makes the difference: the touch starts at (100, 150), inside both the inner
  // area and the chart's, and the inner one is to scroll in place of the chart.
  restoreDirectTouchDragBehavior(inner);
  drainEvents();
  scene.down({100, 150}, 0);
  scene.move({100, 50}, 50);
  scene.up({100, 50}, 500);
  EXPECT_EQ(scene.offset(), 0);
  EXPECT_GT(inner->verticalScrollBar()->value(), 0);
}

TEST(ChartGestureLayer, FitsReport_ReadsOnlyTheChartsOwnArea) {
  Scene tall;
  Scene fitting(true, 2.0, 100);
  ASSERT_FALSE(tall.seen.fits.empty());
  EXPECT_FALSE(tall.seen.fits.back());
  ASSERT_FALSE(fitting.seen.fits.empty());
  EXPECT_TRUE(fitting.seen.fits.back());

  // A nested area below the chart reports too, but only to the listener.
  const size_t fitsBefore = fitting.seen.fits.size();
  const int notesBefore = fitting.seen.notifications;
  auto* inner = new QScrollArea(fitting.content);
  auto* body = new QWidget;
  body->resize(100, 900);
  // At 80 high over a body of 900 the inner area does not fit its content, so confusing it with
  // the chart's area would add a false to seen.fits.
  inner->setWidget(body);
  inner->setGeometry(0, 0, 100, 80);
  // Called for its effect, not its result: it makes sure the inner area has a notifier before its
  // body changes size.
  ScrollNotifier::of(inner);
  inner->show();
  body->resize(100, 1000);
  drainEvents();
  EXPECT_EQ(fitting.seen.fits.size(), fitsBefore);
  EXPECT_GT(fitting.seen.notifications, notesBefore);
}

TEST(ChartGestureLayer, ScrollNotifications_ReachTheHostAndStopWhenItSaysSo) {
  Scene scene;
  int outer = 0;
  // Counts what gets as far as the root and returns false, so it stops nothing itself.
  struct Outer final : ScrollNotificationListener {
    int* count;
    bool scrollNotified(const ScrollNotification&) override {
      ++*count;
      return false;
    }
  } listener;
  listener.count = &outer;
  QWidget root;
  listenToScrolling(&root, &listener);
  // Notifications climb the parent chain, so the layer has to sit below root for the listener to
  // hear them after the layer's own callback.
  scene.layer->setParent(&root);
  scene.area->verticalScrollBar()->setValue(50);  // a jump: start, update, end
  EXPECT_EQ(outer, 3);
  scene.seen.stopNotifications = true;
  scene.area->verticalScrollBar()->setValue(80);
  // The callback now returns true, which ends the climb at the layer: the second jump leaves the
  // outer count at 3.
  EXPECT_EQ(outer, 3);
  // root is destroyed before scene and deletes its children. The layer also belongs to scene's
  // unique_ptr, so it must leave root first or it would be deleted twice.
  scene.layer->setParent(nullptr);
}

TEST(ChartGestureLayer, SidewaysDrag_OnAPannableTabBlock_IsLeftToTheBlock) {
  // GIVEN a chart view in a layer, with a tab block wider than its column
  ChartViewHost host;
  auto* view = new ChordProView;
  ChordProViewParams p;
  QString chart = QStringLiteral("{start_of_tab}\n");
  // 120 dashes per string make the block far wider than the 400 px window, so it has something to
  // pan. The 40 lines after it make the chart taller than 300, so it can scroll as well.
  for (const char* string : {"e", "B", "G", "D"}) chart += QString::fromLatin1(string) + QString(120, u'-') + u'\n';
  chart += QStringLiteral("{end_of_tab}\n");
  for (int i = 0; i < 40; ++i) chart += QStringLiteral("line %1\n").arg(i);
  p.song = parseChordPro(chart);
  p.lyricSize = 20;
  p.fontFamily = testFamily();
  ChartGestureLayer::Callbacks callbacks;
  callbacks.currentScale = [] { return 16.0; };
  callbacks.onScale = [](qreal) {};
  int swipes = 0;
  // Both directions share one counter, since the test expects neither.
  callbacks.onSwipePrevious = [&] { ++swipes; };
  callbacks.onSwipeNext = [&] { ++swipes; };
  ChartGestureLayer layer(view, view->scrollArea(), 2.0, callbacks, &host.window);
  view->setParams(p);
  host.window.resize(400, 300);
  layer.resize(400, 300);
  host.window.show();
  drainEvents();
  ChartCanvas& canvas = view->canvas();
  // Finds the first decorated row. The search has no upper limit and the cast after it is
  // unchecked, so the chart text must contain a tab block and have it as its first decorated row.
  size_t blockRow = 0;
  while (!dynamic_cast<qv::detail::DecoratedRow*>(&canvas.row(blockRow))) ++blockRow;
  auto& block = static_cast<TabBlock&>(static_cast<qv::detail::DecoratedRow&>(canvas.row(blockRow)).content());
  ASSERT_TRUE(block.pannable());
  // Computed once and reused for the three gestures. It stays valid because the first two pan
  // inside the block and leave the chart's own scroll position at rest.
  const QPointF onBlock = layer.mapFromGlobal(canvas.mapToGlobal(canvas.rowRect(blockRow).center()));

  // WHEN a finger drags sideways across it
  std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
  const auto send = [&](QEvent::Type type, QEventPoint::State state, QPointF at, quint64 t) {
    QTouchEvent event(type, device.get(), Qt::NoModifier, {QEventPoint(0, state, at, layer.mapToGlobal(at))});
    event.setTimestamp(t);
    QCoreApplication::sendEvent(&layer, &event);
  };
  send(QEvent::TouchBegin, QEventPoint::Pressed, onBlock, 0);
  // 30 px sideways against 2 px vertically: the direction of the movement decides whether the
  // block or the chart gets the drag.
  send(QEvent::TouchUpdate, QEventPoint::Updated, onBlock - QPointF(30, 2), 50);
  send(QEvent::TouchUpdate, QEventPoint::Updated, onBlock - QPointF(80, 4), 100);
  // THEN the block pans and the chart does not scroll
  EXPECT_EQ(layer.state(), ChartGestureLayer::State::passing);
  EXPECT_GT(block.pan().offset(), 0);
  EXPECT_EQ(view->scrollArea()->verticalScrollBar()->value(), 0);
  // The finger rests for 500 ms before lifting, so this first pan does not end as a flick.
  send(QEvent::TouchEnd, QEventPoint::Released, onBlock - QPointF(80, 4), 600);

  // AND a quick pan across the block, fast enough for a flick, changes no song
  send(QEvent::TouchBegin, QEventPoint::Pressed, onBlock, 700);
  send(QEvent::TouchUpdate, QEventPoint::Updated, onBlock - QPointF(40, 1), 720);
  // 60 px in 40 ms is 1500 px/s, and the finger lifts in the same instant. Away from the block
  // this would be a swipe to the next song.
  send(QEvent::TouchUpdate, QEventPoint::Updated, onBlock - QPointF(100, 2), 760);
  ASSERT_EQ(layer.state(), ChartGestureLayer::State::passing);
  send(QEvent::TouchEnd, QEventPoint::Released, onBlock - QPointF(100, 2), 760);
  EXPECT_EQ(swipes, 0);

  // AND a vertical drag on the block scrolls the chart
  send(QEvent::TouchBegin, QEventPoint::Pressed, onBlock, 1000);
  // Same block and same starting point, but the movement is purely vertical, so the layer takes
  // the drag instead of passing it on.
  send(QEvent::TouchUpdate, QEventPoint::Updated, onBlock - QPointF(0, 60), 1050);
  EXPECT_EQ(layer.state(), ChartGestureLayer::State::dragging);
  EXPECT_GT(view->scrollArea()->verticalScrollBar()->value(), 0);
  send(QEvent::TouchEnd, QEventPoint::Released, onBlock - QPointF(0, 60), 1600);
}

}  // namespace
}  // namespace qv::test
