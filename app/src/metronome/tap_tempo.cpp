/*
 * Turns the gaps between successive taps into beats per minute, keeping a short sliding run of
 * them.
 */
#include "metronome/tap_tempo.h"

#include <chrono>
#include <numeric>

namespace qv {
namespace {

constexpr qint64 kLongestGapMicros = 2000000;
constexpr std::size_t kKeptIntervals = 8;

qint64 systemMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

TapTempo::TapTempo(MicrosecondClock now) : now_(now ? std::move(now) : MicrosecondClock(systemMicros)) {}

std::optional<double> TapTempo::tap() {
  const qint64 now = now_();
  const std::optional<qint64> previous = lastTap_;
  // Stored before the gap is judged, so a tap after a long pause becomes the start of the next
  // gap.
  lastTap_ = now;
  if (previous) {
    const qint64 gap = now - *previous;
    if (gap > kLongestGapMicros || gap <= 0) {
      intervals_.clear();
    } else {
      intervals_.push_back(gap);
      while (intervals_.size() > kKeptIntervals) intervals_.pop_front();
    }
  }
  return bpm();
}

std::optional<double> TapTempo::bpm() const {
  if (intervals_.empty()) return std::nullopt;
  const double sum = static_cast<double>(std::accumulate(intervals_.begin(), intervals_.end(), qint64{0}));
  // Gaps of 500000 and 520000 microseconds have a mean of 510000, which gives about 117.6 beats
  // per minute.
  return 60000000.0 / (sum / static_cast<double>(intervals_.size()));
}

void TapTempo::reset() {
  intervals_.clear();
  lastTap_.reset();
}

}  // namespace qv
