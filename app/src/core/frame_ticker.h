#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

// Calls back once a display frame while active, with the time since it was
// started, so that animation follows real time rather than frame counts.
// One thread: the one that starts it; the callback runs there.
class FrameTicker {
 public:
  using Callback = std::function<void(std::chrono::microseconds sinceStart)>;

  virtual ~FrameTicker() = default;
  // Replaces what each frame calls; none calls nothing.
  virtual void setCallback(Callback callback) = 0;
  // Starts counting from zero, also when already active.
  virtual void start() = 0;
  // No further frame is called until the next start.
  virtual void stop() = 0;
  virtual bool active() const = 0;
};

// A precise QTimer of about 16 ms, timed by a QElapsedTimer.
std::unique_ptr<FrameTicker> makeQtFrameTicker();

}  // namespace qv
