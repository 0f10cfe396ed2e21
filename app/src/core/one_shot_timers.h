#pragma once

#include <qcoro/qcorotask.h>
#include <chrono>
#include <functional>
#include <memory>

namespace qv {

// A started one-shot timer; destroying it before it fires cancels it.
class OneShotTimer {
 public:
  virtual ~OneShotTimer() = default;
};

// Starts named one-shot timers (every limit and delay of the program goes
// through one), so that tests fire them by moving a fake clock instead of
// sleeping.
class OneShotTimers {
 public:
  virtual ~OneShotTimers() = default;
  // Calls `fire` once, `delay` from now, on the calling thread's event loop.
  virtual std::unique_ptr<OneShotTimer> start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

// Timers on QTimer; the default wherever none is injected.
OneShotTimers& systemTimers();

// Finishes `delay` from now on `timers`; destroyed before then, it cancels.
QCoro::Task<> pauseOn(OneShotTimers& timers, std::chrono::milliseconds delay);

}  // namespace qv
