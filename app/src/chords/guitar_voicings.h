#pragma once

// Guitar fingerings in standard tuning (E A D G B E) for the chord help
// panel: a curated table of hand-made shapes, an exhaustive open-position
// search for extended chords and 42 movable forms slid along the neck. Only
// values come out; nothing here paints. Every function may be called from
// any thread: the tables are built once on first use, and the memo of search
// results is guarded by a mutex.
//
// Strings are numbered the guitarist's way, 6 (low E) to 1 (high E); fret
// lists run from string 6 (index 0) to string 1.

#include "chordpro/chord.h"

#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace qv {

// A barre across strings `firstString` (the lower-pitched, higher-numbered)
// to `lastString` at an absolute fret.
struct GuitarBarre {
  int fret = 0;
  int firstString = 0;
  int lastString = 0;

  bool operator==(const GuitarBarre& other) const = default;
};

// A fingering as the diagram draws it.
struct GuitarShape {
  // String 6 to string 1: absent = muted, 0 = open, n = absolute fret.
  std::array<std::optional<int>, 6> frets;
  // The fret at the top of the diagram; 1 is the nut.
  int baseFret = 1;
  std::vector<GuitarBarre> barres;

  // Fret rows to draw: from the base fret to the highest pressed or open
  // fret, at least 4 and at most 5.
  int fretRows() const;

  bool operator==(const GuitarShape& other) const = default;
};

// One row of the curated table.
struct CuratedGuitarShape {
  // Pitch class 0..11 of the root.
  int root = 0;
  // A canonical quality key.
  QString quality;
  // Pitch class of the bass for a slash shape ('D/F#').
  std::optional<int> bass;
  GuitarShape shape;
};

// A shape that moves along the neck with its root.
struct MovableGuitarForm {
  // A canonical quality key.
  QString quality;
  // The string carrying the root: 6 or 5.
  int rootString = 6;
  // String 6 to string 1, relative to the root's fret; absent = muted.
  std::array<std::optional<int>, 6> offsets;
  // The barre's fret relative to the root's fret; absent for no barre.
  std::optional<int> barreOffset;

  // The index of the root string in `offsets`.
  int rootIndex() const { return 6 - rootString; }
};

// The guitar fingering of a chord; nothing for an unparsed chord or a quality
// normalizeQuality does not know. A slash chord without its own curated
// shape gets the plain chord's shape (the bass is not fingered).
std::optional<GuitarShape> resolveGuitarShape(const Chord& chord);

// The fingering for a root and bass pitch class (reduced mod 12) and a
// canonical quality key; nothing for any other quality text. Tried in order:
// the curated slash shape, the curated plain shape, for extended qualities
// the open-position search up to fret 5, then the lowest movable form (or,
// when every form lands at fret 6 or higher, the open-position search up to
// fret 4 when it finds a shape).
std::optional<GuitarShape> resolveGuitarShapeFor(int root, const QString& quality,
                                                 std::optional<int> bass = std::nullopt);

// The form placed at the lowest root fret (0 to 12) where no fret is negative
// and its sounding strings span at most 5 frets; nothing when none fits or the
// form's root string is not one of 1 to 6.
std::optional<GuitarShape> applyMovableForm(const MovableGuitarForm& form, int root);

// The 260 curated shapes in table order.
const std::vector<CuratedGuitarShape>& curatedGuitarShapes();

// The 42 movable forms in table order.
const std::vector<MovableGuitarForm>& movableGuitarForms();

// Hashes consistent with operator==.
size_t qHash(const GuitarBarre& barre, size_t seed = 0);
size_t qHash(const GuitarShape& shape, size_t seed = 0);

namespace detail {
// The exhaustive open-position search, not memoised; for benchmarks.
std::optional<GuitarShape> searchOpenGuitarShape(int root, const QString& quality, int maxFret);
// The number of memoised search results (at most 12 roots x 31 qualities x
// 2 fret limits).
qsizetype guitarOpenShapeMemoSize();
}  // namespace detail

}  // namespace qv
