#pragma once

// A chord on a bass fretboard: every place on the first five frets (open to
// fourth) of each string where a chord tone or the slash-bass note lies,
// with its role. Pure; callable from any thread.

#include "chordpro/chord.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace qv {

enum class BassNoteRole { root, fifth, tone };

// "BassNoteRole." followed by the value's name.
QString toString(BassNoteRole role);

struct BassFretPosition {
  // Index into the tuning; 0 is the lowest string.
  int string = 0;
  // 0 (open) to 4.
  int fret = 0;
  BassNoteRole role = BassNoteRole::tone;

  bool operator==(const BassFretPosition& other) const = default;
};

struct BassLayout {
  // String by string from the lowest, fret by fret from 0; compared in order.
  std::vector<BassFretPosition> positions;
  // The slash-bass note.
  std::optional<int> bassPitchClass;
  // The open-string pitch classes it was made for, lowest string first.
  std::vector<int> tuning;

  bool operator==(const BassLayout& other) const = default;
};

// Hashes consistent with operator==.
size_t qHash(const BassFretPosition& position, size_t seed = 0);
size_t qHash(const BassLayout& layout, size_t seed = 0);

// The layout of a chord on the given tuning (four strings 4, 9, 2, 7; five
// 11, 4, 9, 2, 7; six 11, 4, 9, 2, 7, 0); nothing for an unparsed chord or
// a quality whose intervals are unknown.
std::optional<BassLayout> resolveBassLayout(const Chord& chord, std::span<const int> tuning);

// The layout of a root and bass pitch class and intervals on a tuning (pitch
// classes reduced mod 12). A note takes the role of the first interval that
// gives it: root for 0, fifth for 7, tone otherwise; the slash-bass note, when
// no chord tone, is a tone.
BassLayout resolveBassLayoutFor(int root, std::span<const int> intervals, std::optional<int> bass,
                                std::span<const int> tuning);

// The open strings' sharp names run together: [4, 9, 2, 7] is "EADG", the
// empty tuning "".
QString spellTuning(std::span<const int> tuning);

}  // namespace qv
