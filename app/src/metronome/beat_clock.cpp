/*
 * Converts between time and beats at a fixed tempo and reads the beats per bar from a time
 * signature.
 */
#include "metronome/beat_clock.h"

#include "core/text.h"

#include <cmath>
#include <limits>

namespace qv {
namespace {

bool playableTempo(double bpm) { return std::isfinite(bpm) && bpm > 0; }

}  // namespace

BeatPosition beatPositionAt(std::chrono::microseconds elapsed, double bpm) {
  if (!playableTempo(bpm)) return {};
  // 750000 microseconds at 120 bpm are 750000 / 500000 = 1.5 beats, phase 0.5. Subtracting the
  // floor keeps the phase from turning negative: -0.5 beats also give 0.5.
  const double beats = static_cast<double>(elapsed.count()) / (60.0 / bpm * 1000000.0);
  return {beats - std::floor(beats), beats};
}

std::optional<double> beatTimeOf(qint64 beat, double bpm) {
  if (!playableTempo(bpm)) return std::nullopt;
  return static_cast<double>(beat) * 60.0 / bpm;
}

int beatsPerBarFromTimeSignature(const QString& timeSignature) {
  const qsizetype slash = timeSignature.indexOf(QLatin1Char('/'));
  const QStringView head = slash < 0 ? QStringView(timeSignature) : QStringView(timeSignature).left(slash);
  const std::optional<qint64> beats = parseStrictInt(head);
  // Checked before the cast narrows the value. "6/8" gives 6; text that is no integer gives 4.
  if (!beats || *beats < std::numeric_limits<int>::min() || *beats > std::numeric_limits<int>::max()) return 4;
  return static_cast<int>(*beats);
}

}  // namespace qv
