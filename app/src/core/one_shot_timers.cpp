/*
 * Implements the timer interface on QTimer and turns a timer's callback into a pause that a
 * coroutine can await.
 */
#include "core/one_shot_timers.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>
#include <QTimer>

namespace qv {

namespace {

class QtOneShotTimer final : public OneShotTimer {
 public:
  QtOneShotTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
    timer_.start(delay);
  }

 private:
  // Held by value, so destroying this object stops the timer, which is how a pending call is
  // cancelled.
  QTimer timer_;
};

class QtTimers final : public OneShotTimers {
 public:
  std::unique_ptr<OneShotTimer> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return std::make_unique<QtOneShotTimer>(delay, std::move(fire));
  }
};

}  // namespace

OneShotTimers& systemTimers() {
  static QtTimers timers;
  return timers;
}

QCoro::Task<> pauseOn(OneShotTimers& timers, std::chrono::milliseconds delay) {
  QPromise<void> done;
  done.start();
  QFuture<void> finished = done.future();
  // Declared after `done` and so destroyed before it: a pause abandoned midway stops its timer
  // while the promise its callback refers to still exists.
  const std::unique_ptr<OneShotTimer> timer = timers.start(delay, [&done] { done.finish(); });
  co_await finished;
}

}  // namespace qv
