/*
 * Turns touch, pen and trackpad pinch events over a chart into scrolling, scaling, taps and
 * swipes. A pen event is rebuilt as a one-point touch event, so fingers and pens share
 * handleTouch(), while a trackpad pinch goes straight to the pinch methods. state_ decides what a
 * touch event means: begin() opens a gesture and sends a press to the widget beneath, movement or
 * a second finger settles who gets it, and finish() closes it. passedPress_ records that the
 * widget beneath still holds a press, so a later release or cancel can match it.
 */
#include "ui/chart/chart_gesture_layer.h"

#include "keyboard/action.h"
#include "ui/chart/chart_canvas.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

constexpr const char* kDirectTouchProperty = "qv_direct_touch_drag";
constexpr quint64 kVelocityWindowMs = 100;
// A fling starting at 1000 px/s scrolls 16 px in its first 16 ms frame and 15.04 px in the next.
// After 64 frames the speed is about 19 px/s, below kFlingStopSpeed, and some 262 px have gone by.
constexpr qreal kFlingDecay = 0.94;  // per frame
constexpr qreal kFlingStopSpeed = 20;

// A touchpad is a touch device to Qt as well, but its contacts do not lie on the chart, so it does
// not open a gesture.
bool isDirectTouch(const QPointingDevice* device) {
  if (!device) return false;
  const QInputDevice::DeviceType type = device->type();
  return type == QInputDevice::DeviceType::TouchScreen || type == QInputDevice::DeviceType::Stylus;
}

}  // namespace

void restoreDirectTouchDragBehavior(QAbstractScrollArea* area) { area->setProperty(kDirectTouchProperty, true); }

bool hasDirectTouchDragBehavior(const QAbstractScrollArea* area) {
  return area && area->property(kDirectTouchProperty).toBool();
}

// A value of 17.3 with a step of 0.5 is 34.6 steps, rounded to 35, which gives 17.5. The step must
// not be zero.
qreal quantizeToStep(qreal value, qreal step) { return std::round(value / step) * step; }

ChartGestureLayer::ChartGestureLayer(QWidget* child, QAbstractScrollArea* scrollArea, std::optional<qreal> scaleStep,
                                     Callbacks callbacks, QWidget* parent, OneShotTimers& timers)
    : QWidget(parent),
      child_(child),
      scrollArea_(scrollArea),
      scaleStep_(scaleStep),
      callbacks_(std::move(callbacks)),
      timers_(timers) {
  // Qt delivers touch events only to widgets that carry this attribute.
  setAttribute(Qt::WA_AcceptTouchEvents);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  listenToScrolling(this, this);
  if (scrollArea) ScrollNotifier::of(scrollArea);
}

ChartGestureLayer::~ChartGestureLayer() {
  fling_.reset();
  if (state_ == State::dragging) cancelDrag();
}

void ChartGestureLayer::guarded(const char* what, const std::function<void()>& call) {
  runGuarded(QString::fromLatin1(what), call);
}

bool ChartGestureLayer::scrollNotified(const ScrollNotification& n) {
  // Only the chart's own area tells whether the chart fits; deeper areas
  // (a note card's body) still reach the host's listener.
  if (n.kind == ScrollNotification::Kind::metrics && n.depth == 0 && n.orientation == Qt::Vertical &&
      callbacks_.onFitsChanged) {
    // The chart fits when there is no range to scroll: extents 0 to 0 fit, 0 to 240 do not.
    guarded("fits report", [&] { callbacks_.onFitsChanged(n.maxExtent <= n.minExtent); });
  }
  bool stop = false;
  if (callbacks_.onScrollNotification) {
    guarded("scroll notification", [&] { stop = callbacks_.onScrollNotification(n); });
  }
  return stop;
}

bool ChartGestureLayer::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: return handleTouch(static_cast<QTouchEvent*>(event));
    case QEvent::NativeGesture: return handleNativeGesture(static_cast<QNativeGestureEvent*>(event));
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: return handleTablet(static_cast<QTabletEvent*>(event));
    default: return QWidget::event(event);
  }
}

// Zoom events carry increments, so they are multiplied up: two of 0.05 give 1.05 and then 1.1025.
// With a scale step, the first stays inside the dead zone and the second leaves it. The end goes
// to idle without finish(), so no tap or swipe follows.
bool ChartGestureLayer::handleNativeGesture(QNativeGestureEvent* gesture) {
  // A trackpad pinch counts as two fingers: it zooms, never scrolls or
  // swipes. A trackpad scroll arrives as wheel events and never scales.
  switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
      maxPointers_ = 2;
      nativeScale_ = 1;
      startPinch(1);
      return true;
    case Qt::ZoomNativeGesture:
      if (state_ != State::pinching) startPinch(1);
      nativeScale_ *= 1 + gesture->value();
      updatePinch(nativeScale_);
      return true;
    case Qt::EndNativeGesture:
      state_ = State::idle;
      maxPointers_ = 1;
      return true;
    default: return false;
  }
}

// A hovering pen sends moves without a press; they become touch updates, which handleTouch()
// refuses while idle.
bool ChartGestureLayer::handleTablet(QTabletEvent* tablet) {
  // A stylus or an eraser is one finger of its own device. Taken, its
  // events make no mouse events for the chart below.
  QEvent::Type type = QEvent::TouchUpdate;
  QEventPoint::State state = QEventPoint::Updated;
  if (tablet->type() == QEvent::TabletPress) {
    type = QEvent::TouchBegin;
    state = QEventPoint::Pressed;
  } else if (tablet->type() == QEvent::TabletRelease) {
    type = QEvent::TouchEnd;
    state = QEventPoint::Released;
  }
  QTouchEvent touch(type, tablet->pointingDevice(), tablet->modifiers(),
                    {QEventPoint(0, state, tablet->scenePosition(), tablet->globalPosition())});
  // Qt passes a tablet event on to a parent without its time stamp; the
  // monotonic clock in milliseconds stands in. One pen gesture goes to one
  // widget, so it keeps to one clock.
  touch.setTimestamp(tablet->timestamp() != 0 ? tablet->timestamp()
                                              : static_cast<quint64>(QDeadlineTimer::current().deadline()));
  const bool taken = handleTouch(&touch);
  tablet->setAccepted(taken);
  return taken;
}

bool ChartGestureLayer::handleTouch(QTouchEvent* touch) {
  const QPointingDevice* device = touch->pointingDevice();
  if (!isDirectTouch(device) && state_ == State::idle) return false;
  const QList<QEventPoint>& points = touch->points();
  int down = 0;
  for (const QEventPoint& p : points) {
    if (p.state() != QEventPoint::Released) ++down;
  }
  if (points.isEmpty()) return false;
  const quint64 time = touch->timestamp();
  const QPointF global = points.front().globalPosition();

  if (touch->type() == QEvent::TouchCancel) {
    cancelPassed();
    if (state_ == State::dragging) cancelDrag();
    state_ = State::idle;
    maxPointers_ = 1;
    touch->accept();
    return true;
  }
  if (state_ == State::idle) {
    if (touch->type() != QEvent::TouchBegin) return false;
    begin(global, time, device);
  }
  // The highest count is kept until the gesture ends, so lifting back to one finger does not make
  // it a one-finger gesture again.
  maxPointers_ = std::max(maxPointers_, static_cast<int>(points.size()));

  // The first event with two fingers down sets the reference distance and reports nothing. Later
  // ones report the ratio: 200 px apart at the start and 250 px now is a scale of 1.25.
  if (down >= 2) {
    const qreal distance = QLineF(points[0].globalPosition(), points[1].globalPosition()).length();
    if (state_ != State::pinching) {
      cancelPassed();
      if (state_ == State::dragging) cancelDrag();
      startPinch(distance);
    } else if (pinchStartDistance_ > 0) {
      updatePinch(distance / pinchStartDistance_);
    }
    touch->accept();
    return true;
  }

  if (down == 1 && state_ == State::pinching) {
    // A finger lifted: the pinch ends, the gesture neither scrolls nor
    // swipes until all fingers are up.
    touch->accept();
    return true;
  }

  samples_.push_back({global, time});
  if (touch->type() == QEvent::TouchEnd || down == 0) {
    finish(velocity(), global);
    touch->accept();
    return true;
  }

  const QPointF moved = global - startGlobal_;
  switch (state_) {
    case State::pending:
      if (QLineF(global, startGlobal_).length() > touchSlop() && maxPointers_ == 1) {
        const bool sideways = std::abs(moved.x()) > std::abs(moved.y());
        auto* canvas = qobject_cast<ChartCanvas*>(target_.data());
        // The row is asked about the point where the finger landed, because the finger may have
        // left that row by the time it passes the slop.
        if (sideways && canvas && canvas->takesHorizontalDragAt(canvas->mapFromGlobal(startGlobal_))) {
          state_ = State::passing;  // the row pans itself
          handedToRow_ = true;
          passOn(QEvent::MouseMove, global, time);
        } else if (dragArea_) {
          // lastGlobal_ still holds the previous event's position, so the claim scrolls by the
          // latest movement alone and the chart does not jump by the whole slop.
          startDrag();
          moveDrag(global);
        } else {
          // With no area to scroll, the widget beneath keeps the drag. handedToRow_ stays false,
          // so a fast sideways move can still end as a swipe.
          state_ = State::passing;
          passOn(QEvent::MouseMove, global, time);
        }
      }
      break;
    case State::dragging: moveDrag(global); break;
    case State::passing: passOn(QEvent::MouseMove, global, time); break;
    case State::idle:
    case State::pinching: break;
  }
  lastGlobal_ = global;
  touch->accept();
  return true;
}

void ChartGestureLayer::begin(const QPointF& global, quint64 time, const QPointingDevice* device) {
  fling_.reset();
  // A touch during a fling stops it. The old area must hear that its drag is over before dragArea_
  // is replaced below.
  if (dragArea_ && ScrollNotifier::of(dragArea_).dragging()) ScrollNotifier::of(dragArea_).endUserDrag();
  state_ = State::pending;
  handedToRow_ = false;
  device_ = device;
  startGlobal_ = global;
  lastGlobal_ = global;
  samples_.clear();
  samples_.push_back({global, time});
  maxPointers_ = 1;
  target_ = child_ ? childAt(mapFromGlobal(global).toPoint()) : nullptr;
  dragArea_ = scrollArea_;
  // The climb from the touched widget up to this layer stops at the nearest marked area, which
  // then takes the place of the chart's own.
  for (QWidget* w = target_; w && w != this; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w); hasDirectTouchDragBehavior(area)) {
      dragArea_ = area;
      break;
    }
  }
  passOn(QEvent::MouseButtonPress, global, time);
}

// Moves and releases are dropped unless a press is outstanding, so after cancelPassed() the widget
// beneath sees nothing more of this gesture.
void ChartGestureLayer::passOn(QEvent::Type type, const QPointF& global, quint64 time) {
  if (!target_) return;
  if (type == QEvent::MouseButtonPress) passedPress_ = true;
  if (!passedPress_) return;
  if (type == QEvent::MouseButtonRelease) passedPress_ = false;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  const QPointF local = target_->mapFromGlobal(global);
  QMouseEvent mouse(type, local, local, global, button, buttons, Qt::NoModifier, device_);
  mouse.setTimestamp(time);
  QCoreApplication::sendEvent(target_, &mouse);
}

void ChartGestureLayer::cancelPassed() {
  if (!passedPress_ || !target_) return;
  passedPress_ = false;
  // UngrabMouse tells the widget that it lost the mouse. A release would instead complete a click
  // on it.
  QEvent cancel(QEvent::UngrabMouse);
  QCoreApplication::sendEvent(target_, &cancel);
}

void ChartGestureLayer::startDrag() {
  cancelPassed();
  state_ = State::dragging;
  // The offset is kept as a fraction because the bar holds whole pixels. Two moves of 0.4 px from
  // 100 give 100.4 and 100.8, so the bar shows 100 and then 101; reading the bar back each time
  // would lose both.
  dragOffset_ = dragArea_->verticalScrollBar()->value();
  ScrollNotifier::of(dragArea_).beginUserDrag();
}

void ChartGestureLayer::moveDrag(const QPointF& global) {
  if (!dragArea_) {
    state_ = State::idle;
    return;
  }
  // Only the vertical movement scrolls.
  QScrollBar* bar = dragArea_->verticalScrollBar();
  // A finger moving down lowers the offset, so the content follows it. Clamping the stored offset
  // lets a drag past the end respond at once when it turns back.
  dragOffset_ = std::clamp(dragOffset_ - (global.y() - lastGlobal_.y()), qreal(bar->minimum()), qreal(bar->maximum()));
  bar->setValue(static_cast<int>(std::lround(dragOffset_)));
  lastGlobal_ = global;
}

void ChartGestureLayer::endDrag(qreal velocityY) {
  state_ = State::idle;
  if (!dragArea_) return;
  // Offset and finger run in opposite directions: a finger lifted while moving up at 800 px/s has
  // a velocity of -800 and raises the offset.
  flingVelocity_ = -velocityY;
  if (std::abs(flingVelocity_) < kFlingStopSpeed) {
    ScrollNotifier::of(dragArea_).endUserDrag();
    return;
  }
  fling_ = timers_.start(kFlingFrame, [this] { stepFling(); });
}

void ChartGestureLayer::stepFling() {
  // The firing timer is kept until the next one replaces it: a timer must
  // not be destroyed from inside its own callback.
  spentFling_ = std::move(fling_);
  if (!dragArea_) return;
  QScrollBar* bar = dragArea_->verticalScrollBar();
  dragOffset_ += flingVelocity_ * kFlingFrame.count() / 1000.0;
  flingVelocity_ *= kFlingDecay;
  const qreal clamped = std::clamp(dragOffset_, qreal(bar->minimum()), qreal(bar->maximum()));
  bar->setValue(static_cast<int>(std::lround(clamped)));
  // A clamped value that differs from the offset means the fling ran past an end of the range, so
  // it stops there.
  if (clamped != dragOffset_ || std::abs(flingVelocity_) < kFlingStopSpeed) {
    ScrollNotifier::of(dragArea_).endUserDrag();
    return;
  }
  fling_ = timers_.start(kFlingFrame, [this] { stepFling(); });
}

void ChartGestureLayer::cancelDrag() {
  state_ = State::idle;
  fling_.reset();
  if (dragArea_) ScrollNotifier::of(dragArea_).endUserDrag();
}

void ChartGestureLayer::startPinch(qreal distance) {
  state_ = State::pinching;
  pinchStartDistance_ = distance;
  pinchEngaged_ = false;
  lastEmittedScale_.reset();
  baseScale_ = 0;
  // The scale is read once per pinch. Factors are relative to the start, so reading it again after
  // onScale has changed it would compound them.
  if (callbacks_.currentScale) guarded("pinch start", [&] { baseScale_ = callbacks_.currentScale(); });
}

void ChartGestureLayer::updatePinch(qreal scale) {
  if (!callbacks_.onScale) return;
  if (!scaleStep_) {
    guarded("pinch", [&] { callbacks_.onScale(baseScale_ * scale); });
    return;
  }
  // Leaving the dead zone counts for the rest of the pinch, so the fingers can return to the
  // starting size. From 16 with a step of 1, a factor of 1.05 reports nothing, 1.10 reports 18,
  // 1.12 is 18 again and is dropped, and 1.0 reports 16.
  if (!pinchEngaged_) {
    if (scale >= kDeadZoneLow && scale <= kDeadZoneHigh) return;
    pinchEngaged_ = true;
  }
  const qreal value = quantizeToStep(baseScale_ * scale, *scaleStep_);
  if (lastEmittedScale_ == value) return;
  lastEmittedScale_ = value;
  guarded("pinch", [&] { callbacks_.onScale(value); });
}

// Measures from the oldest sample within the last 100 ms to the newest. A finger that rests longer
// than that before lifting leaves just the release sample in the window; the time difference is
// then 0 and so is the velocity, which means no fling or swipe.
QPointF ChartGestureLayer::velocity() const {
  if (samples_.size() < 2) return {};
  const Sample& last = samples_.back();
  const Sample* first = &samples_.front();
  for (const Sample& s : samples_) {
    if (last.time - s.time <= kVelocityWindowMs) {
      first = &s;
      break;
    }
  }
  const qreal dt = static_cast<qreal>(last.time - first->time) / 1000.0;
  if (dt <= 0) return {};
  return (last.position - first->position) / dt;
}

void ChartGestureLayer::finish(const QPointF& v, const QPointF& global) {
  const State was = state_;
  const int pointers = std::exchange(maxPointers_, 1);
  state_ = State::idle;
  switch (was) {
    case State::pending:
      passOn(QEvent::MouseButtonRelease, global, samples_.back().time);
      if (callbacks_.onTap) {
        const qreal x = mapFromGlobal(global).x();
        guarded("tap", [&] { callbacks_.onTap(x, width()); });
      }
      break;
    case State::passing: passOn(QEvent::MouseButtonRelease, global, samples_.back().time); break;
    case State::dragging: endDrag(v.y()); break;
    case State::pinching:
    case State::idle: break;
  }
  // A pan handed on to a row was the row's, however fast it ended.
  if (pointers != 1 || was == State::pinching || std::exchange(handedToRow_, false)) return;
  const qreal vx = v.x();
  const qreal vy = v.y();
  // A swipe needs 300 px/s sideways and at least twice the vertical speed. A velocity of (-640,
  // 200) passes and goes to the next song; (-640, 400) does not, as 640 is less than 800.
  if (vx == 0 || std::abs(vx) < kSwipeSpeed || std::abs(vx) < 2 * std::abs(vy)) return;
  const std::function<void()>& swipe = vx > 0 ? callbacks_.onSwipePrevious : callbacks_.onSwipeNext;
  if (swipe) guarded("swipe", swipe);
}

}  // namespace qv
