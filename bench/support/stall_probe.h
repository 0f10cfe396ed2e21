#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace qv::bench {

// The longest gap between turns of the UI loop while it lives: a 1 ms
// precise tick rather than a zero timer, which would keep the loop spinning
// and count as CPU time of the work measured.
class StallProbe {
 public:
  StallProbe() {
    clock_.start();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (last_ >= 0) longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    timer_.start();
  }
  double longestMs() const { return double(longest_) / 1e6; }

 private:
  QElapsedTimer clock_;
  QTimer timer_;
  qint64 last_ = -1;
  qint64 longest_ = 0;
};

}  // namespace qv::bench
