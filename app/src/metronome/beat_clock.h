#pragma once

// The metronome's sense of time, apart from any sound: where in the beat a
// moment falls, when a beat falls, and how many beats a bar has. Pure; any
// thread.

#include <QString>
#include <chrono>
#include <optional>

namespace qv {

struct BeatPosition {
  // The fraction of the current beat that has passed, 0 up to but not 1.
  double phase = 0;
  // Beats elapsed since the start: 2.25 is a quarter of the way into beat 3.
  double beats = 0;
};

// The beat position `elapsed` after the start at `bpm` beats a minute. A
// tempo that is not finite or not above 0 gives 0 beats, as a tempo of 0
// does by the rule itself, so that no beat ever comes.
BeatPosition beatPositionAt(std::chrono::microseconds elapsed, double bpm);

// Seconds from the start to beat `beat` (beat × 60 / bpm), computed from the
// beat number alone so that long runs never drift; none for a tempo that
// is not finite or not above 0.
std::optional<double> beatTimeOf(qint64 beat, double bpm);

// The number before the first "/" (the whole text without one), trimmed:
// "6/8" is 6, "7" is 7, "0/4" is 0; 4 when it is no integer. Users that
// divide by it or accent the first beat count a value below 1 as 1.
int beatsPerBarFromTimeSignature(const QString& timeSignature);

}  // namespace qv
