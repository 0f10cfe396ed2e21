#pragma once

#include "core/one_shot_timers.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qv::test {

// One-shot timers that fire only when the test moves time on. Timers fire
// in due order, timers due together in the order they were started. A
// timer started while another fires is due from the firing timer's time
// and fires in the same move when it falls due within it. Destroying a
// handle cancels its timer; a handle may outlive the FakeTimers.
class FakeTimers final : public OneShotTimers {
 public:
  std::unique_ptr<OneShotTimer> start(std::chrono::milliseconds delay, std::function<void()> fire) override;
  // Moves time on by `by`, firing every timer that falls due on the way.
  // Not to be called from inside a firing timer.
  void advance(std::chrono::milliseconds by);
  // Timers started and neither fired nor cancelled.
  int pending() const;
  // Those of them that fall due within `by` from now.
  int pendingDueWithin(std::chrono::milliseconds by) const;

 private:
  struct Entry {
    std::chrono::milliseconds due;
    long order;
    std::function<void()> fire;
    bool live = true;
  };
  std::chrono::milliseconds now_{0};
  long started_ = 0;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace qv::test
