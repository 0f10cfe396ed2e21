#pragma once

#include "core/frame_ticker.h"

#include <chrono>

namespace qv::test {

// A frame ticker whose frames come only when the test moves time on.
class ManualFrameTicker final : public FrameTicker {
 public:
  void setCallback(Callback callback) override { callback_ = std::move(callback); }
  void start() override {
    active_ = true;
    elapsed_ = std::chrono::microseconds(0);
    ++starts_;
  }
  void stop() override { active_ = false; }
  bool active() const override { return active_; }

  // Moves time on by `by`; while active, one frame is called with the time
  // since the start.
  void advance(std::chrono::microseconds by) {
    elapsed_ += by;
    if (active_ && callback_) callback_(elapsed_);
  }
  // Frames of `frame` each for `total`, fewer when a frame stops the ticker.
  void run(std::chrono::microseconds total, std::chrono::microseconds frame = std::chrono::microseconds(16667)) {
    for (std::chrono::microseconds done{0}; done < total && active_; done += frame) advance(frame);
  }
  // How often it was started.
  int starts() const { return starts_; }

 private:
  Callback callback_;
  bool active_ = false;
  std::chrono::microseconds elapsed_{0};
  int starts_ = 0;
};

}  // namespace qv::test
