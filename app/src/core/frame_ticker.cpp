/*
 * Drives a frame callback from a repeating Qt timer and passes it the measured time since the last
 * start, so a late or skipped tick does not distort the time reported.
 */
#include "core/frame_ticker.h"

#include <QElapsedTimer>
#include <QTimer>

namespace qv {
namespace {

constexpr std::chrono::milliseconds kFrameInterval{16};

class QtFrameTicker final : public FrameTicker {
 public:
  QtFrameTicker() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kFrameInterval);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // Whole microseconds, rounded down: 16,700,999 ns arrives as 16,700.
      if (callback_) callback_(std::chrono::microseconds(elapsed_.nsecsElapsed() / 1000));
    });
  }

  void setCallback(Callback callback) override { callback_ = std::move(callback); }
  void start() override {
    // On a running ticker this resets both the clock and the current interval.
    elapsed_.start();
    timer_.start();
  }
  void stop() override { timer_.stop(); }
  bool active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
  QElapsedTimer elapsed_;
  Callback callback_;
};

}  // namespace

std::unique_ptr<FrameTicker> makeQtFrameTicker() { return std::make_unique<QtFrameTicker>(); }

}  // namespace qv
