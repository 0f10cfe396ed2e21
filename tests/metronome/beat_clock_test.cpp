// The beat clock and tap tempo: beat positions and times from the tempo,
// beats per bar from the time signature, and tempo from taps.
#include "metronome/beat_clock.h"
#include "metronome/tap_tempo.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace qv;
using namespace std::chrono;

// 1.5 s at 120 is 1.5 × 120 / 60 = 3 beats with phase 0; 1.25 s at 60 is 1.25 beats, whose
// fraction 0.25 is the phase.
TEST(BeatClock, BeatPositionFollowsTheTempo) {
  struct Case {
    microseconds elapsed;
    double bpm;
    double beats;
    double phase;
  } cases[] = {
      {microseconds(1500000), 120, 3, 0},
      {microseconds(1250000), 60, 1.25, 0.25},
      {microseconds(0), 90, 0, 0},
  };
  for (const Case& c : cases) {
    const BeatPosition at = beatPositionAt(c.elapsed, c.bpm);
    EXPECT_DOUBLE_EQ(at.beats, c.beats) << c.elapsed.count() << " at " << c.bpm;
    EXPECT_DOUBLE_EQ(at.phase, c.phase) << c.elapsed.count() << " at " << c.bpm;
  }
}

TEST(BeatClock, BeatTimeComesFromTheBeatNumberAlone) {
  EXPECT_EQ(beatTimeOf(3, 120), 1.5);
  // The comparison is exact, with no tolerance, so the order of the multiplication and the
  // division matters.
  EXPECT_EQ(beatTimeOf(2400, 137), 2400.0 * 60.0 / 137.0);
  // Adding beat lengths one by one drifts away from it.
  double summed = 0;
  for (int beat = 0; beat < 2400; ++beat) summed += 60.0 / 137.0;
  EXPECT_NE(summed, *beatTimeOf(2400, 137));
}

TEST(BeatClock, ATempoThatCannotPlayNeverReachesABeat) {
  for (double bpm : {0.0, -60.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    // An hour would hold many beats at a playable tempo, so zero here comes from the tempo and not
    // from too little time.
    const BeatPosition at = beatPositionAt(hours(1), bpm);
    EXPECT_EQ(at.beats, 0) << bpm;
    EXPECT_EQ(at.phase, 0) << bpm;
    EXPECT_FALSE(beatTimeOf(1, bpm).has_value()) << bpm;
  }
}

TEST(BeatClock, BeatsPerBarAreTheNumberBeforeTheSlash) {
  // Text without a leading number falls back to 4, but "0/4" does parse and stays 0, so a caller
  // can receive zero beats.
  const struct {
    const char* signature;
    int beats;
  } cases[] = {{"3/4", 3}, {"6/8", 6}, {"5 / 4", 5}, {"7", 7}, {"waltz", 4}, {"", 4}, {"0/4", 0}, {"x/4", 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(beatsPerBarFromTimeSignature(QString::fromUtf8(c.signature)), c.beats) << c.signature;
  }
}

namespace {

// Taps at the given moments of a clock the test sets.
struct Tapper {
  qint64 now = 1000000000;
  // The lambda reads `now` through `this`, so a Tapper must stay where it was made; a copy would
  // still read the first one's clock.
  TapTempo tempo{[this] { return now; }};

  std::optional<double> tapAfter(qint64 micros) {
    now += micros;
    return tempo.tap();
  }
};

}  // namespace

TEST(TapTempo, TheMeanOfTheKeptGapsGivesTheTempo) {
  Tapper taps;
  EXPECT_FALSE(taps.tapAfter(0).has_value());
  // A gap of 0.5 s gives 60 / 0.5 = 120. With the next gap of 1 s the mean is 0.75 s, which gives
  // 80.
  EXPECT_DOUBLE_EQ(*taps.tapAfter(500000), 120);
  EXPECT_DOUBLE_EQ(*taps.tapAfter(1000000), 80);
  EXPECT_DOUBLE_EQ(*taps.tempo.bpm(), 80);
}

TEST(TapTempo, AGapOverTwoSecondsStartsANewRun) {
  Tapper taps;
  taps.tapAfter(0);
  // Exactly two seconds still counts; one microsecond more makes the tap the first of a new run,
  // which has no gap yet.
  EXPECT_DOUBLE_EQ(*taps.tapAfter(2000000), 30);
  EXPECT_FALSE(taps.tapAfter(2000001).has_value());
  EXPECT_DOUBLE_EQ(*taps.tapAfter(500000), 120);
}

TEST(TapTempo, OnlyTheLastEightGapsCount) {
  Tapper taps;
  taps.tapAfter(0);
  taps.tapAfter(1500000);  // the slow gap
  for (int i = 0; i < 8; ++i) taps.tapAfter(500000);
  // Ten taps: nine gaps, of which eight are kept, the slow one gone.
  EXPECT_DOUBLE_EQ(*taps.tempo.bpm(), 120);

  // One tap fewer: the slow gap is still among the eight, so the mean is 5 s / 8 = 0.625 s, or 96.
  Tapper seven;
  seven.tapAfter(0);
  seven.tapAfter(1500000);
  for (int i = 0; i < 7; ++i) seven.tapAfter(500000);
  EXPECT_DOUBLE_EQ(*seven.tempo.bpm(), 60000000.0 / ((1500000.0 + 7 * 500000.0) / 8));
}

TEST(TapTempo, AClockThatGoesBackOrStandsStillClearsTheRun) {
  for (qint64 step : {qint64(-300000), qint64(0)}) {
    Tapper taps;
    taps.tapAfter(0);
    taps.tapAfter(500000);
    EXPECT_FALSE(taps.tapAfter(step).has_value()) << step;
    // The refused tap starts the new run, so one gap of 1 s gives 60. With the earlier 0.5 s gap
    // kept it would be 80.
    EXPECT_DOUBLE_EQ(*taps.tapAfter(1000000), 60) << step;
  }
}

TEST(TapTempo, ResetForgetsTheGapsAndTheLastTap) {
  Tapper taps;
  taps.tapAfter(0);
  taps.tapAfter(500000);
  taps.tempo.reset();
  EXPECT_FALSE(taps.tempo.bpm().has_value());
  // Had the last tap survived the reset, this one would close a 0.5 s gap and give 120.
  EXPECT_FALSE(taps.tapAfter(500000).has_value());
}
