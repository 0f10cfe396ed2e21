#pragma once

// The touch layer over a chart (a ChordPro chart view, a PDF chart or print
// preview pages): a one-finger drag scrolls with a fling, two fingers or a
// trackpad pinch change the text size in steps (or a zoom), a quick
// horizontal flick goes to the previous or next song, and a tap reports
// where across the chart it landed. It also says whether the chart fits
// without scrolling and passes every scroll notification on.
//
// Claiming: the layer takes the touch events of its subtree and passes a
// touch on to what lies under it (as a press) until the touch moves beyond
// the slop or a second finger lands; then it claims the gesture and the
// widget under it gets a cancel. A drag that starts where a chart row takes
// horizontal drags and moves more sideways goes on to that row instead. A
// drag that starts in a scroll area marked by restoreDirectTouchDragBehavior
// scrolls that area. Mouse pointers never start a gesture; a stylus or an
// eraser, whose events come as tablet events, takes the one-finger path.
//
// States:
//
//   idle ──touch down──▶ pending ──moves beyond slop──▶ dragging ──all up──▶ idle (fling)
//                          │  │                            │
//                          │  └──moves sideways on a row──▶ passing ──all up──▶ idle (no swipe)
//                          └────second finger─────────────▶ pinching ◀── second finger
//                                                            │
//                                                            └──all up──▶ idle (no swipe)
//
// Thread: the UI thread only. The host owns the scroll area and the
// callbacks; none means the gesture does nothing of that kind. Callbacks
// run guarded: what they throw is logged and the gesture ends cleanly.

#include "keyboard/one_shot_timers.h"
#include "ui/chart/scroll_notification.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPointF>
#include <QPointer>
#include <QPointingDevice>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTouchEvent;
class QNativeGestureEvent;
class QTabletEvent;

namespace qv {

// Marks `area` (a scroll area inside a chart, the body of a note card) to
// scroll by touch on its own under a gesture layer.
void restoreDirectTouchDragBehavior(QAbstractScrollArea* area);
bool hasDirectTouchDragBehavior(const QAbstractScrollArea* area);

// `value` rounded to whole multiples of `step`, halves away from zero.
qreal quantizeToStep(qreal value, qreal step);

class ChartGestureLayer final : public QWidget, private ScrollNotificationListener {
  Q_OBJECT
 public:
  enum class State { idle, pending, dragging, passing, pinching };

  static constexpr qreal kDefaultTouchSlop = 18;
  static constexpr qreal kDeadZoneLow = 0.92;
  static constexpr qreal kDeadZoneHigh = 1.08;
  static constexpr qreal kSwipeSpeed = 300;  // px/s
  static constexpr std::chrono::milliseconds kFlingFrame{16};

  struct Callbacks {
    std::function<qreal()> currentScale;  // required
    std::function<void(qreal)> onScale;   // required
    std::function<void(bool)> onFitsChanged;
    std::function<bool(const ScrollNotification&)> onScrollNotification;
    std::function<void(qreal x, qreal width)> onTap;
    std::function<void()> onSwipePrevious;
    std::function<void()> onSwipeNext;
  };

  // `child` is placed in the layer; `scrollArea` (none: the layer does not
  // scroll) must lie inside it. `scaleStep` none pinches without a dead
  // zone or steps. `timers` drive the fling and must outlive the layer.
  ChartGestureLayer(QWidget* child, QAbstractScrollArea* scrollArea, std::optional<qreal> scaleStep,
                    Callbacks callbacks, QWidget* parent = nullptr, OneShotTimers& timers = systemTimers());
  // Cancels a drag whose area is still there.
  ~ChartGestureLayer() override;

  State state() const { return state_; }
  bool ownsScroll() const { return !scrollArea_.isNull(); }
  // The touch slop: 9 when the layer owns the scroll, else 18.
  qreal touchSlop() const { return ownsScroll() ? kDefaultTouchSlop / 2 : kDefaultTouchSlop; }
  // Whether a fling is running.
  bool flinging() const { return fling_ != nullptr; }

 protected:
  bool event(QEvent* event) override;

 private:
  struct Sample {
    QPointF position;
    quint64 time;  // ms
  };
  bool scrollNotified(const ScrollNotification& notification) override;
  bool handleTouch(QTouchEvent* touch);
  bool handleNativeGesture(QNativeGestureEvent* gesture);
  bool handleTablet(QTabletEvent* tablet);
  void begin(const QPointF& global, quint64 time, const QPointingDevice* device);
  void passOn(QEvent::Type type, const QPointF& global, quint64 time);
  void cancelPassed();
  void startDrag();
  void moveDrag(const QPointF& global);
  void endDrag(qreal velocityY);
  void cancelDrag();
  void startPinch(qreal distance);
  void updatePinch(qreal scale);
  void finish(const QPointF& velocity, const QPointF& global);
  QPointF velocity() const;
  void stepFling();
  void guarded(const char* what, const std::function<void()>& call);

  QPointer<QWidget> child_;
  QPointer<QAbstractScrollArea> scrollArea_;
  QPointer<QAbstractScrollArea> dragArea_;
  std::optional<qreal> scaleStep_;
  Callbacks callbacks_;
  OneShotTimers& timers_;

  State state_ = State::idle;
  QPointer<QWidget> target_;  // what lies under the touch
  const QPointingDevice* device_ = nullptr;
  QPointF startGlobal_;
  QPointF lastGlobal_;
  std::vector<Sample> samples_;
  int maxPointers_ = 1;
  qreal baseScale_ = 0;
  bool pinchEngaged_ = false;
  std::optional<qreal> lastEmittedScale_;
  qreal pinchStartDistance_ = 0;
  qreal nativeScale_ = 1;
  qreal flingVelocity_ = 0;
  std::unique_ptr<OneShotTimer> fling_;
  std::unique_ptr<OneShotTimer> spentFling_;
  qreal dragOffset_ = 0;
  bool passedPress_ = false;
  bool handedToRow_ = false;  // a sideways drag went to a pannable row
};

}  // namespace qv
