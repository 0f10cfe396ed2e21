#pragma once

// Ukulele fingerings for the chord help panel: the standard ukulele
// (re-entrant G C E A) from a curated table, an exhaustive open-position
// search and 47 movable forms; the baritone ukulele (D G B E) from its own
// curated table, else the standard fingering of the chord a fourth higher.
// Only values come out; nothing here paints. Every function may be called
// from any thread: the tables are built once on first use, and the memo of
// search results is guarded by a mutex.
//
// Strings are numbered 4 (the G or D string) to 1; fret lists run from
// string 4 (index 0) to string 1.

#include "chordpro/chord.h"
#include "chords/guitar_voicings.h"

#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace qv {

// A barre on a ukulele diagram, as on a guitar one.
using UkuleleBarre = GuitarBarre;

// A fingering with the tuning it is meant for.
struct UkuleleShape {
  // String 4 to string 1: absent = muted, 0 = open, n = absolute fret.
  std::array<std::optional<int>, 4> frets;
  // The fret at the top of the diagram; 1 is the nut.
  int baseFret = 1;
  std::vector<UkuleleBarre> barres;
  // Open-string pitch classes, string 4 to string 1: 7, 0, 4, 9 (standard)
  // or 2, 7, 11, 4 (baritone).
  std::array<int, 4> tuning = {7, 0, 4, 9};

  // Fret rows to draw, as for a guitar diagram (4 or 5).
  int fretRows() const;

  bool operator==(const UkuleleShape& other) const = default;
};

// One row of a curated ukulele table; no row has a bass.
struct CuratedUkuleleShape {
  // Pitch class 0..11 of the root.
  int root = 0;
  // A canonical quality key.
  QString quality;
  UkuleleShape shape;
};

// A standard-ukulele shape that moves along the neck with its root.
struct MovableUkuleleForm {
  // A canonical quality key.
  QString quality;
  // The string carrying the root: 1 or 4.
  int rootString = 1;
  // String 4 to string 1, relative to the root's fret.
  std::array<int, 4> offsets = {};

  // The index of the root string in `offsets`.
  int rootIndex() const { return 4 - rootString; }
};

// The standard-ukulele fingering of a chord; nothing for an unparsed chord or
// an unknown quality. A slash chord gets its plain chord's shape.
std::optional<UkuleleShape> resolveUkuleleShape(const Chord& chord);

// The baritone-ukulele fingering of a chord; nothing for an unparsed chord
// or an unknown quality.
std::optional<UkuleleShape> resolveUkuleleBaritoneShape(const Chord& chord);

// The standard fingering for a root and bass pitch class (reduced mod 12) and
// a canonical quality key; nothing for any other quality text. Tried in
// order: the curated shape, the open-position search up to fret 4, for
// extended qualities up to fret 5, then the lowest movable form (which loses
// to a search up to fret 5 when it sits above fret 5).
std::optional<UkuleleShape> resolveUkuleleShapeFor(int root, const QString& quality,
                                                   std::optional<int> bass = std::nullopt);

// The baritone fingering: the baritone curated shape (with the bass, then
// without), else the standard fingering five semitones up, always with the
// baritone tuning.
std::optional<UkuleleShape> resolveUkuleleBaritoneShapeFor(int root, const QString& quality,
                                                           std::optional<int> bass = std::nullopt);

// The form placed at the lowest root fret (0 to 12) where no fret is negative
// or above 12 and the frets span at most 5 (open strings count as fret 1);
// nothing when none fits or the root string is not 1 to 4.
std::optional<UkuleleShape> applyMovableUkuleleForm(const MovableUkuleleForm& form, int root);

// The 197 standard curated rows in table order (the key G|9 occurs twice;
// the later row is the one used).
const std::vector<CuratedUkuleleShape>& curatedUkuleleShapes();

// The 157 baritone curated rows in table order; their shapes carry the
// baritone tuning.
const std::vector<CuratedUkuleleShape>& curatedBaritoneUkuleleShapes();

// The 47 movable forms in table order.
const std::vector<MovableUkuleleForm>& movableUkuleleForms();

// Consistent with operator== (the tuning takes part).
size_t qHash(const UkuleleShape& shape, size_t seed = 0);

namespace detail {
// The exhaustive open-position search, not memoised; for benchmarks.
std::optional<UkuleleShape> searchOpenUkuleleShape(int root, const QString& quality, int maxFret);
}  // namespace detail

}  // namespace qv
