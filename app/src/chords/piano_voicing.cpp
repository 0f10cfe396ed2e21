/*
 * Reduces a chord to the distinct pitch classes of its tones plus an optional bass, both wrapped
 * to 0..11. The builder drops repeated tones, and equality and hashing rely on that while ignoring
 * tone order.
 */
#include "chords/piano_voicing.h"

#include "chords/voicing_support.h"

#include <QHashFunctions>
#include <algorithm>

namespace qv {

bool PianoLayout::operator==(const PianoLayout& other) const {
  if (bassPitchClass != other.bassPitchClass || pitchClasses.size() != other.pitchClasses.size()) return false;
  // With equal sizes, one-way containment is enough only because no tone repeats: 0, 4, 4 would
  // otherwise equal 0, 4, 7.
  return std::all_of(pitchClasses.begin(), pitchClasses.end(), [&](int pitch) {
    return std::find(other.pitchClasses.begin(), other.pitchClasses.end(), pitch) != other.pitchClasses.end();
  });
}

size_t qHash(const PianoLayout& layout, size_t seed) {
  // Hashing has_value as well keeps a missing bass distinct from bass 0.
  seed = qHashMulti(seed, layout.bassPitchClass.has_value(), layout.bassPitchClass.value_or(0));
  return qHashRangeCommutative(layout.pitchClasses.begin(), layout.pitchClasses.end(), seed);
}

std::optional<PianoLayout> resolvePianoLayout(const Chord& chord) {
  const auto tones = detail::chordIntervals(chord);
  if (!tones) return std::nullopt;
  return resolvePianoLayoutFor(tones->root, tones->intervals, tones->bass);
}

PianoLayout resolvePianoLayoutFor(int root, std::span<const int> intervals, std::optional<int> bass) {
  PianoLayout layout;
  for (int interval : intervals) {
    const int pitch = detail::wrapPitchClass(root + interval);
    if (std::find(layout.pitchClasses.begin(), layout.pitchClasses.end(), pitch) == layout.pitchClasses.end()) {
      layout.pitchClasses.push_back(pitch);
    }
  }
  if (bass) layout.bassPitchClass = detail::wrapPitchClass(*bass);
  return layout;
}

}  // namespace qv
