#pragma once

// Timers that fire when told: an animation's frames, all at once, so that a
// benchmark paints what the animation ends on. Header only; the benchmark
// links the keyboard area that declares the timers.

#include "keyboard/one_shot_timers.h"

#include <functional>
#include <memory>
#include <vector>

namespace qv::bench {

class ImmediateTimers final : public OneShotTimers {
 public:
  std::unique_ptr<OneShotTimer> start(std::chrono::milliseconds, std::function<void()> fire) override {
    auto timer = std::make_unique<Timer>();
    due_.push_back({timer->alive, std::move(fire)});
    return timer;
  }
  // Fires every due timer, and those they start, in order.
  void fireAll() {
    while (!due_.empty()) {
      Due next = std::move(due_.front());
      due_.erase(due_.begin());
      if (*next.alive) next.fire();
    }
  }

 private:
  struct Timer final : OneShotTimer {
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ~Timer() override { *alive = false; }
  };
  struct Due {
    std::shared_ptr<bool> alive;
    std::function<void()> fire;
  };
  std::vector<Due> due_;
};

}  // namespace qv::bench
