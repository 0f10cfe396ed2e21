#pragma once

// Estimates a tempo from the moments a user taps. UI thread (any one thread).

#include <QtGlobal>
#include <deque>
#include <functional>
#include <optional>

namespace qv {

class TapTempo {
 public:
  // Microseconds of local wall-clock time; it may jump back.
  using MicrosecondClock = std::function<qint64()>;

  // Reads the system's wall clock unless a clock is given.
  explicit TapTempo(MicrosecondClock now = {});

  // Records a tap now and gives the estimate, as `bpm` does after it. A
  // gap above 2 s, or one not above zero (the clock went back), starts a
  // new run from this tap.
  std::optional<double> tap();
  // 60000000 over the mean of the kept gaps in microseconds, unrounded and
  // unbounded; none while no gap is kept. At most the last 8 gaps count.
  std::optional<double> bpm() const;
  // Forgets the gaps and the last tap.
  void reset();

 private:
  MicrosecondClock now_;
  std::deque<qint64> intervals_;
  std::optional<qint64> lastTap_;
};

}  // namespace qv
