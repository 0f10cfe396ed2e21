#include "chords/piano_voicing.h"

#include "chords/chord_semantics.h"
#include "chords/voicing_support.h"

#include <QHashFunctions>
#include <algorithm>

namespace qv {

bool PianoLayout::operator==(const PianoLayout& other) const {
  if (bassPitchClass != other.bassPitchClass || pitchClasses.size() != other.pitchClasses.size()) return false;
  return std::all_of(pitchClasses.begin(), pitchClasses.end(), [&](int pitch) {
    return std::find(other.pitchClasses.begin(), other.pitchClasses.end(), pitch) != other.pitchClasses.end();
  });
}

size_t qHash(const PianoLayout& layout, size_t seed) {
  seed = qHashMulti(seed, layout.bassPitchClass.has_value(), layout.bassPitchClass.value_or(0));
  return qHashRangeCommutative(layout.pitchClasses.begin(), layout.pitchClasses.end(), seed);
}

std::optional<PianoLayout> resolvePianoLayout(const Chord& chord) {
  if (!chord.root()) return std::nullopt;
  const auto intervals = intervalsFor(chord.quality());
  const auto root = pitchClassOf(*chord.root());
  if (!intervals || !root) return std::nullopt;
  std::optional<int> bass;
  if (chord.bass()) bass = pitchClassOf(*chord.bass());
  return resolvePianoLayoutFor(*root, *intervals, bass);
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
