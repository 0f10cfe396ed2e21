#pragma once

// A chord on a piano keyboard: its pitch classes and an optional slash-bass
// note. Pure; callable from any thread.

#include "chordpro/chord.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace qv {

struct PianoLayout {
  // The chord tones 0..11 in the order of the quality's intervals (root
  // first), each once.
  std::vector<int> pitchClasses;
  // The slash-bass note; not added to `pitchClasses` even when it is a tone.
  std::optional<int> bassPitchClass;

  // Equal when the basses are and the two tone sets hold the same notes,
  // in any order.
  bool operator==(const PianoLayout& other) const;
};

// Order-independent over the tones, consistent with operator==.
size_t qHash(const PianoLayout& layout, size_t seed = 0);

// The layout of a chord; nothing for an unparsed chord or a quality whose
// intervals are unknown.
std::optional<PianoLayout> resolvePianoLayout(const Chord& chord);

// The layout of a root and bass pitch class and intervals (all reduced mod
// 12).
PianoLayout resolvePianoLayoutFor(int root, std::span<const int> intervals, std::optional<int> bass = std::nullopt);

}  // namespace qv
