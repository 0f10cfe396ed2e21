// The guitar tables, transcribed once: the curated shapes and the movable
// forms. Turned into the public row types on first use.

#include "chords/guitar_voicings.h"

namespace qv {
namespace {

// Pitch classes in semitones above C, so Cs is 1 and B is 11; the order of the names is what gives
// them their values. The enum is unscoped so that a name can stand directly in an int field, as
// the bass of a slash chord does.
enum Note : int { C, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B };
// Lies far outside the frets and offsets in use. A plain -1 wouldn't do, because the "dim7" form
// has a real offset of -1, one fret below its root.
constexpr int X = -99;  // a muted string
// Can't be 0, since 0 is the pitch class C and would be a real bass note.
constexpr int kNoBass = -1;
// Used only for the barre offset of a form, where 0 is a real value: a barre on the root's own
// fret. It has the same number as X but is compared with a different field.
constexpr int kNoBarre = -99;

// One fixed fingering for one root. A root and quality may have several rows that differ in bass,
// as C major has with none, E, G and B, or no row without a bass at all, as with B major. Code
// searching the rows has to expect both.
struct CuratedRow {
  // The chord's root, which need not be the lowest sounding note: in C major over E the root is C,
  // while the open string 6 sounds E.
  Note root;
  // Spelled as a canonical key of the quality table in chord_semantics.cpp, so "min7" and "69"
  // rather than the preferred written forms "m7" and "6/9". A new row should use the key too,
  // because the text is passed on without being normalised.
  const char* quality;
  // A pitch class from 0 to 11, or kNoBass. D major over Fs holds 6, and its string 6 at fret 2
  // sounds just that: 4 + 2 = 6.
  int bass;
  // Frets counted from the nut, not from the base fret; 0 is an open string and X a muted one. The
  // diminished Cs row starts at fret 4 on string 5, and 9 + 4 = 13 is pitch class 1, Cs, without
  // adding its base fret of 4.
  std::array<int, 6> frets;
  // Stored by hand because it can't be worked out from the frets: the Cs "69" row has 1 although
  // its lowest fret is 3, while the Cs "dim7" row, also with lowest fret 3, has 3.
  int baseFret;
  // Fret first, then the two strings it spans, the higher number first. C "aug7" has {3, 5, 3}:
  // fret 3 from string 5 to string 3, both of which are stopped there.
  GuitarBarre barre;  // fret 0: none
};

// A fingering without a fixed root, given relative to the fret where the root lies on one string.
// Each of the 31 canonical qualities has at least one such row, unlike the curated table, which
// leaves out some roots.
struct FormRow {
  // The same canonical keys as in the curated rows. A quality may appear twice, once for each root
  // string; the string 6 row then comes before the string 5 row, and that order is kept in the
  // public list.
  const char* quality;
  // Either 6 or 5 in this table. The matching place in the offsets is 6 minus this number, so 0
  // for string 6 and 1 for string 5, and the offset there is 0 in each row.
  int rootString;
  // Frets relative to the root's fret. Adding 1 to the "maj" row for string 6 gives 1 3 3 2 1 1,
  // the curated F major. The "dim7" row holds a -1, so with its root on the open string that note
  // would fall below the nut; it needs a root fret of at least 1.
  std::array<int, 6> offsets;
  // Relative to the root's fret like the offsets. Each row here has either 0, a barre on the
  // root's fret, or kNoBarre.
  int barreOffset;
};

// Root (and bass), frets from string 6 to string 1, base fret, barre.
// clang-format off
constexpr CuratedRow kCurated[] = {
    {C, "maj", kNoBass, {X, 3, 2, 0, 1, 0}, 1, {}},
    {D, "maj", kNoBass, {X, X, 0, 2, 3, 2}, 1, {}},
    {E, "maj", kNoBass, {0, 2, 2, 1, 0, 0}, 1, {}},
    {F, "maj", kNoBass, {1, 3, 3, 2, 1, 1}, 1, {1, 6, 1}},
    {G, "maj", kNoBass, {3, 2, 0, 0, 0, 3}, 1, {}},
    {A, "maj", kNoBass, {X, 0, 2, 2, 2, 0}, 1, {}},
    {C, "maj", E, {0, 3, 2, 0, 1, 0}, 1, {}},
    {C, "maj", G, {3, 3, 2, 0, 1, 0}, 1, {}},
    {C, "maj", B, {X, 2, X, 0, 1, 0}, 1, {}},
    {D, "maj", Fs, {2, 0, 0, 2, 3, 2}, 1, {}},
    {D, "maj", A, {X, 0, 0, 2, 3, 2}, 1, {}},
    {F, "maj", A, {X, 0, 3, 2, 1, 1}, 1, {}},
    {G, "maj", Fs, {2, X, 0, 0, 0, 3}, 1, {}},
    {G, "maj", B, {X, 2, 0, 0, 3, 3}, 1, {}},
    {D, "min", kNoBass, {X, X, 0, 2, 3, 1}, 1, {}},
    {E, "min", kNoBass, {0, 2, 2, 0, 0, 0}, 1, {}},
    {A, "min", kNoBass, {X, 0, 2, 2, 1, 0}, 1, {}},
    {A, "min", G, {3, 0, 2, 2, 1, 0}, 1, {}},
    {C, "7", kNoBass, {X, 3, 2, 3, 1, 0}, 1, {}},
    {D, "7", kNoBass, {X, X, 0, 2, 1, 2}, 1, {}},
    {E, "7", kNoBass, {0, 2, 0, 1, 0, 0}, 1, {}},
    {G, "7", kNoBass, {3, 2, 0, 0, 0, 1}, 1, {}},
    {A, "7", kNoBass, {X, 0, 2, 0, 2, 0}, 1, {}},
    {B, "7", kNoBass, {X, 2, 1, 2, 0, 2}, 1, {}},
    {C, "maj7", kNoBass, {X, 3, 2, 0, 0, 0}, 1, {}},
    {D, "maj7", kNoBass, {X, X, 0, 2, 2, 2}, 1, {}},
    {E, "maj7", kNoBass, {0, 2, 1, 1, 0, 0}, 1, {}},
    {F, "maj7", kNoBass, {X, X, 3, 2, 1, 0}, 1, {}},
    {G, "maj7", kNoBass, {3, 2, 0, 0, 0, 2}, 1, {}},
    {A, "maj7", kNoBass, {X, 0, 2, 1, 2, 0}, 1, {}},
    {D, "min7", kNoBass, {X, X, 0, 2, 1, 1}, 1, {}},
    {E, "min7", kNoBass, {0, 2, 2, 0, 3, 0}, 1, {}},
    {A, "min7", kNoBass, {X, 0, 2, 0, 1, 0}, 1, {}},
    {C, "dim", kNoBass, {X, 3, 4, 5, 4, X}, 1, {}},
    {Cs, "dim", kNoBass, {X, 4, 5, 6, 5, X}, 4, {}},
    {D, "dim", kNoBass, {X, 5, 6, 7, 6, X}, 5, {}},
    {E, "dim", kNoBass, {0, 1, 2, 0, X, X}, 1, {}},
    {F, "dim", kNoBass, {1, 2, 3, 1, X, X}, 1, {}},
    {Fs, "dim", kNoBass, {2, 3, 4, 2, X, X}, 1, {}},
    {G, "dim", kNoBass, {3, 4, 5, 3, X, X}, 1, {}},
    {Gs, "dim", kNoBass, {4, 5, 6, 4, X, X}, 4, {4, 6, 3}},
    {A, "dim", kNoBass, {X, 0, 1, 2, 1, X}, 1, {}},
    {As, "dim", kNoBass, {X, 1, 2, 3, 2, X}, 1, {}},
    {B, "dim", kNoBass, {X, 2, 3, 4, 3, X}, 1, {}},
    {Cs, "dim7", kNoBass, {X, 4, 5, 3, 5, 3}, 3, {}},
    {D, "dim7", kNoBass, {X, X, 0, 1, 0, 1}, 1, {}},
    {Ds, "dim7", kNoBass, {X, X, 1, 2, 1, 2}, 1, {}},
    {F, "dim7", kNoBass, {X, X, 3, 4, 3, 4}, 3, {}},
    {Fs, "dim7", kNoBass, {2, X, 1, 2, 1, X}, 1, {}},
    {G, "dim7", kNoBass, {3, X, 2, 3, 2, X}, 2, {}},
    {Gs, "dim7", kNoBass, {4, X, 3, 4, 3, X}, 3, {}},
    {As, "dim7", kNoBass, {X, 1, 2, 0, 2, 0}, 1, {}},
    {F, "m7b5", kNoBass, {X, X, 3, 4, 4, 4}, 3, {}},
    {Fs, "m7b5", kNoBass, {2, X, 2, 2, 1, X}, 1, {}},
    {G, "m7b5", kNoBass, {3, X, 3, 3, 2, X}, 2, {}},
    {Gs, "m7b5", kNoBass, {4, X, 4, 4, 3, X}, 3, {}},
    {As, "m7b5", kNoBass, {X, 1, X, 1, 2, 0}, 1, {}},
    {C, "aug", kNoBass, {X, 3, 2, 1, 1, X}, 1, {}},
    {Cs, "aug", kNoBass, {9, 8, 7, 6, 6, X}, 6, {}},
    {D, "aug", kNoBass, {X, X, 0, 3, 3, 2}, 2, {}},
    {Ds, "aug", kNoBass, {X, 6, 5, 4, 4, X}, 4, {}},
    {E, "aug", kNoBass, {0, 3, 2, 1, 1, 0}, 1, {}},
    {F, "aug", kNoBass, {X, 8, 7, 6, 6, X}, 6, {}},
    {Fs, "aug", kNoBass, {X, 9, 8, 7, 7, X}, 7, {}},
    {A, "aug", kNoBass, {X, 0, 3, 2, 2, 1}, 1, {}},
    {As, "aug", kNoBass, {6, 5, 4, 3, 3, X}, 3, {}},
    {B, "aug", kNoBass, {X, 2, 1, 0, 0, X}, 1, {}},
    {C, "aug7", kNoBass, {X, 3, 6, 3, 5, 4}, 3, {3, 5, 3}},
    {Cs, "aug7", kNoBass, {X, 4, 7, 4, 6, 5}, 4, {4, 5, 3}},
    {D, "aug7", kNoBass, {X, 5, 8, 5, 7, 6}, 5, {5, 5, 3}},
    {F, "aug7", kNoBass, {1, 0, 1, 2, 2, X}, 1, {}},
    {Gs, "aug7", kNoBass, {4, X, 4, 5, 5, X}, 4, {}},
    {A, "aug7", kNoBass, {X, 0, 3, 0, 2, 1}, 1, {}},
    {As, "aug7", kNoBass, {X, 1, 4, 1, 3, 2}, 1, {1, 5, 3}},
    {B, "aug7", kNoBass, {X, 2, 5, 2, 4, 3}, 2, {2, 5, 3}},
    {C, "sus4", kNoBass, {X, 3, 3, 0, 1, 1}, 1, {}},
    {D, "sus4", kNoBass, {X, X, 0, 2, 3, 3}, 1, {}},
    {E, "sus4", kNoBass, {0, 2, 2, 2, 0, 0}, 1, {}},
    {A, "sus4", kNoBass, {X, 0, 2, 2, 3, 0}, 1, {}},
    {D, "sus2", kNoBass, {X, X, 0, 2, 3, 0}, 1, {}},
    {Fs, "sus2", kNoBass, {2, X, X, 1, 2, 2}, 1, {}},
    {A, "sus2", kNoBass, {X, 0, 2, 2, 0, 0}, 1, {}},
    {C, "7sus4", kNoBass, {X, 3, 5, 3, 6, 3}, 3, {}},
    {Cs, "7sus4", kNoBass, {X, 4, 6, 4, 7, 4}, 4, {}},
    {D, "7sus4", kNoBass, {X, X, 0, 2, 1, 3}, 1, {}},
    {A, "7sus4", kNoBass, {X, 0, 2, 0, 3, 0}, 2, {}},
    {As, "7sus4", kNoBass, {X, 1, 3, 1, 4, 1}, 1, {}},
    {B, "7sus4", kNoBass, {X, 2, 4, 2, 5, 2}, 2, {}},
    {D, "5", kNoBass, {X, X, 0, 2, 3, X}, 1, {}},
    {E, "5", kNoBass, {0, 2, 2, X, X, X}, 1, {}},
    {A, "5", kNoBass, {X, 0, 2, 2, X, X}, 1, {}},
    {F, "6", kNoBass, {1, X, 3, 2, 3, 1}, 1, {}},
    {Fs, "6", kNoBass, {2, X, 1, 3, 2, X}, 1, {}},
    {G, "6", kNoBass, {3, 2, 0, 0, 0, 0}, 1, {}},
    {Gs, "6", kNoBass, {4, X, 3, 5, 4, X}, 3, {}},
    {C, "min6", kNoBass, {X, 3, 1, 2, 1, 3}, 1, {}},
    {Cs, "min6", kNoBass, {X, 4, 2, 3, 2, 4}, 2, {}},
    {D, "min6", kNoBass, {X, X, 0, 2, 0, 1}, 1, {}},
    {As, "min6", kNoBass, {6, 8, 8, 6, 8, 6}, 6, {}},
    {B, "min6", kNoBass, {X, 2, X, 1, 3, 2}, 1, {}},
    {C, "69", kNoBass, {X, 3, 2, 2, 3, 3}, 1, {}},
    {Cs, "69", kNoBass, {X, 4, 3, 3, 4, 4}, 1, {}},
    {D, "69", kNoBass, {X, 5, 4, 4, 5, 5}, 1, {}},
    {Ds, "69", kNoBass, {X, X, 1, 0, 1, 1}, 1, {}},
    {E, "69", kNoBass, {X, 7, 6, 6, 7, 7}, 6, {}},
    {F, "69", kNoBass, {1, 0, 0, 0, 1, 1}, 1, {}},
    {Fs, "69", kNoBass, {2, 1, 1, 1, 2, 2}, 1, {}},
    {G, "69", kNoBass, {3, 2, 2, 2, 3, 3}, 1, {}},
    {Gs, "69", kNoBass, {4, 3, 3, 3, 4, 4}, 1, {}},
    {A, "69", kNoBass, {5, 4, 4, 4, 5, 5}, 1, {}},
    {As, "69", kNoBass, {X, 1, 0, 0, 1, 1}, 1, {}},
    {B, "69", kNoBass, {X, 2, 1, 1, 2, 2}, 1, {}},
    {C, "add9", kNoBass, {X, 3, 2, 0, 3, 0}, 1, {}},
    {Cs, "add9", kNoBass, {X, 4, 3, 1, 4, 1}, 1, {}},
    {D, "add9", kNoBass, {X, 5, 7, 7, 7, 0}, 5, {}},
    {Ds, "add9", kNoBass, {X, 6, 5, 0, 6, 6}, 5, {}},
    {F, "add9", kNoBass, {X, X, 3, 2, 1, 3}, 1, {}},
    {Fs, "add9", kNoBass, {X, 9, 8, 6, 9, 6}, 6, {}},
    {Gs, "add9", kNoBass, {4, 3, 1, 3, 1, X}, 1, {}},
    {A, "add9", kNoBass, {X, X, 7, 6, 5, 7}, 5, {}},
    {As, "add9", kNoBass, {6, 5, 3, 5, 3, X}, 3, {}},
    {B, "add9", kNoBass, {7, 6, 4, 6, 4, X}, 4, {}},
    {C, "madd9", kNoBass, {X, 3, 1, 0, 3, 3}, 1, {}},
    {Cs, "madd9", kNoBass, {X, 4, 2, 1, 4, X}, 1, {}},
    {D, "madd9", kNoBass, {X, 5, 3, 2, 5, X}, 2, {}},
    {Ds, "madd9", kNoBass, {X, 6, 4, 3, 6, X}, 3, {}},
    {F, "madd9", kNoBass, {X, X, 3, 1, 1, 3}, 1, {1, 3, 2}},
    {Fs, "madd9", kNoBass, {X, X, 4, 2, 2, 4}, 2, {2, 3, 2}},
    {G, "madd9", kNoBass, {X, X, 5, 3, 3, 5}, 3, {3, 3, 2}},
    {Gs, "madd9", kNoBass, {X, X, 6, 4, 4, 6}, 4, {4, 3, 2}},
    {A, "madd9", kNoBass, {X, X, 7, 5, 5, 7}, 5, {5, 3, 2}},
    {As, "madd9", kNoBass, {6, 4, X, 5, 6, X}, 4, {}},
    {B, "madd9", kNoBass, {X, 2, 0, 4, 2, 2}, 1, {}},
    {C, "9", kNoBass, {X, 3, 2, 3, 3, 3}, 1, {}},
    {Cs, "9", kNoBass, {X, 4, 3, 4, 4, 4}, 3, {}},
    {D, "9", kNoBass, {X, 5, 4, 5, 5, 5}, 4, {}},
    {F, "9", kNoBass, {1, 3, 1, 2, 1, 3}, 1, {1, 6, 2}},
    {Fs, "9", kNoBass, {2, 4, 2, 3, 2, 4}, 2, {}},
    {G, "9", kNoBass, {3, 5, 3, 4, 3, 5}, 3, {}},
    {Gs, "9", kNoBass, {4, 3, 4, 3, 4, X}, 3, {3, 5, 3}},
    {As, "9", kNoBass, {X, 1, 0, 1, 1, 1}, 1, {}},
    {B, "9", kNoBass, {X, 2, 1, 2, 2, 2}, 1, {}},
    {C, "maj9", kNoBass, {X, 3, 0, 0, 0, 0}, 1, {}},
    {Cs, "maj9", kNoBass, {X, 4, 1, 1, 1, 1}, 1, {}},
    {D, "maj9", kNoBass, {X, 5, 2, 2, 2, 2}, 2, {}},
    {Ds, "maj9", kNoBass, {X, 6, 3, 3, 3, 3}, 3, {3, 4, 1}},
    {G, "maj9", kNoBass, {3, 2, 4, 2, 3, 2}, 2, {}},
    {Gs, "maj9", kNoBass, {4, 3, 5, 3, 4, 3}, 3, {}},
    {As, "maj9", kNoBass, {X, 1, 0, 2, 1, X}, 1, {}},
    {B, "maj9", kNoBass, {7, 6, 8, 6, 7, 6}, 6, {}},
    {C, "min9", kNoBass, {X, 3, 1, 3, 3, X}, 1, {}},
    {Cs, "min9", kNoBass, {X, 4, 2, 4, 4, X}, 2, {}},
    {D, "min9", kNoBass, {X, 5, 3, 5, 5, X}, 3, {}},
    {Ds, "min9", kNoBass, {X, 6, 4, 6, 6, X}, 4, {}},
    {Fs, "min9", kNoBass, {2, X, 2, 2, 2, 4}, 2, {}},
    {G, "min9", kNoBass, {3, X, 3, 3, 3, 5}, 3, {}},
    {Gs, "min9", kNoBass, {4, X, 4, 4, 4, 6}, 4, {}},
    {As, "min9", kNoBass, {6, X, 6, 6, 6, 8}, 6, {}},
    {B, "min9", kNoBass, {X, 2, 0, 2, 2, 2}, 1, {2, 3, 1}},
    {C, "7b9", kNoBass, {X, 3, 2, 3, 2, 3}, 2, {}},
    {Cs, "7b9", kNoBass, {X, 4, 3, 4, 3, 4}, 3, {}},
    {D, "7b9", kNoBass, {X, 5, 4, 5, 4, 5}, 4, {}},
    {F, "7b9", kNoBass, {X, X, 3, 2, 4, 2}, 2, {}},
    {G, "7b9", kNoBass, {3, X, 3, 4, 3, 4}, 3, {}},
    {Gs, "7b9", kNoBass, {X, X, 6, 5, 7, 5}, 5, {}},
    {As, "7b9", kNoBass, {X, X, 8, 7, 9, 7}, 7, {}},
    {B, "7b9", kNoBass, {X, 2, 1, 2, 1, 2}, 1, {}},
    {C, "7#9", kNoBass, {X, 3, 2, 3, 4, X}, 1, {}},
    {Cs, "7#9", kNoBass, {X, 4, 3, 4, 5, X}, 1, {}},
    {D, "7#9", kNoBass, {X, 5, 4, 5, 6, X}, 4, {}},
    {Ds, "7#9", kNoBass, {X, 6, 5, 6, 7, X}, 5, {}},
    {E, "7#9", kNoBass, {0, 2, 0, 1, 3, 3}, 1, {}},
    {F, "7#9", kNoBass, {1, 3, 1, 2, 4, 4}, 1, {}},
    {Fs, "7#9", kNoBass, {X, 9, 8, 9, 10, X}, 8, {}},
    {G, "7#9", kNoBass, {3, 5, 3, 4, 6, 6}, 3, {}},
    {Gs, "7#9", kNoBass, {4, 6, 4, 5, 7, 7}, 4, {}},
    {A, "7#9", kNoBass, {X, 12, 11, 12, 13, X}, 11, {}},
    {As, "7#9", kNoBass, {X, 1, 0, 1, 2, X}, 1, {}},
    {B, "7#9", kNoBass, {X, 2, 1, 2, 3, X}, 1, {}},
    {C, "11", kNoBass, {X, 3, 2, 3, 1, 1}, 1, {}},
    {Cs, "11", kNoBass, {X, 4, 4, 4, 4, 4}, 1, {}},
    {D, "11", kNoBass, {X, 5, 4, 5, 3, 3}, 1, {}},
    {Ds, "11", kNoBass, {X, 6, 5, 6, 4, 4}, 4, {}},
    {E, "11", kNoBass, {X, 7, 6, 7, 5, 5}, 5, {}},
    {F, "11", kNoBass, {X, 8, 8, 8, 10, 8}, 8, {}},
    {Fs, "11", kNoBass, {2, 1, 2, 1, 0, 0}, 1, {}},
    {G, "11", kNoBass, {3, 2, 0, 0, 1, 1}, 1, {}},
    {Gs, "11", kNoBass, {X, 11, 10, 11, 9, 9}, 9, {}},
    {A, "11", kNoBass, {X, 0, 0, 0, 0, 0}, 1, {}},
    {As, "11", kNoBass, {X, 1, 1, 1, 1, 1}, 1, {}},
    {B, "11", kNoBass, {X, 2, 1, 2, 0, 0}, 1, {}},
    {C, "maj11", kNoBass, {X, 3, 2, 0, 0, 1}, 1, {}},
    {Cs, "maj11", kNoBass, {X, 4, 3, 5, 2, 2}, 1, {}},
    {D, "maj11", kNoBass, {X, X, 0, 0, 2, 2}, 1, {}},
    {Ds, "maj11", kNoBass, {X, 6, 5, 7, 4, 4}, 4, {}},
    {E, "maj11", kNoBass, {0, 0, 1, 1, 0, 0}, 1, {}},
    {F, "maj11", kNoBass, {1, 1, 2, 2, 1, 1}, 1, {}},
    {Fs, "maj11", kNoBass, {2, 2, 3, 3, 2, 2}, 1, {}},
    {G, "maj11", kNoBass, {3, 2, 0, 0, 1, 2}, 1, {}},
    {Gs, "maj11", kNoBass, {4, 4, 5, 5, 4, 4}, 4, {}},
    {A, "maj11", kNoBass, {X, 0, 0, 1, 2, 0}, 1, {}},
    {B, "maj11", kNoBass, {X, 2, 1, 3, 0, 0}, 1, {}},
    {C, "min11", kNoBass, {X, 3, 3, 3, 4, 3}, 1, {}},
    {Cs, "min11", kNoBass, {X, 4, 4, 4, 5, 4}, 1, {}},
    {D, "min11", kNoBass, {X, 5, 3, 5, 5, 3}, 1, {}},
    {Ds, "min11", kNoBass, {X, X, 1, 1, 2, 2}, 1, {}},
    {E, "min11", kNoBass, {0, 0, 0, 0, 0, 0}, 1, {}},
    {F, "min11", kNoBass, {1, 1, 1, 1, 1, 1}, 1, {}},
    {Fs, "min11", kNoBass, {2, 2, 2, 2, 2, 2}, 1, {}},
    {G, "min11", kNoBass, {3, X, 3, 3, 1, X}, 1, {}},
    {Gs, "min11", kNoBass, {4, X, 4, 4, 2, X}, 1, {}},
    {A, "min11", kNoBass, {X, 0, 0, 0, 1, 0}, 1, {}},
    {As, "min11", kNoBass, {X, 1, 1, 1, 2, 1}, 1, {}},
    {B, "min11", kNoBass, {X, 2, 2, 2, 3, 2}, 1, {}},
    {C, "13", kNoBass, {X, 3, 2, 3, 3, 5}, 2, {}},
    {Cs, "13", kNoBass, {X, 4, 3, 4, 4, 6}, 3, {}},
    {D, "13", kNoBass, {X, 5, 4, 5, 5, 7}, 4, {}},
    {Ds, "13", kNoBass, {X, 6, 5, 6, 6, 8}, 5, {}},
    {E, "13", kNoBass, {0, 2, 0, 1, 2, 0}, 1, {}},
    {F, "13", kNoBass, {1, X, 1, 2, 3, X}, 1, {}},
    {Fs, "13", kNoBass, {2, X, 2, 3, 4, X}, 2, {}},
    {G, "13", kNoBass, {3, X, 3, 4, 5, X}, 3, {}},
    {Gs, "13", kNoBass, {4, X, 4, 3, 1, 1}, 1, {}},
    {A, "13", kNoBass, {X, 0, 2, 0, 2, 2}, 1, {}},
    {C, "maj13", kNoBass, {X, 3, X, 4, 5, 5}, 1, {}},
    {Cs, "maj13", kNoBass, {X, 4, X, 5, 6, 6}, 4, {}},
    {D, "maj13", kNoBass, {X, 5, 4, 4, 2, 2}, 1, {}},
    {Ds, "maj13", kNoBass, {X, 6, 5, 5, 3, 3}, 3, {}},
    {E, "maj13", kNoBass, {X, 7, 6, 6, 4, 4}, 4, {}},
    {F, "maj13", kNoBass, {1, X, 2, 2, 3, X}, 1, {}},
    {Fs, "maj13", kNoBass, {2, 1, 1, 1, 2, 1}, 1, {}},
    {G, "maj13", kNoBass, {3, 2, 2, 2, 3, 2}, 1, {}},
    {Gs, "maj13", kNoBass, {4, 3, 3, 3, 4, 3}, 1, {}},
    {A, "maj13", kNoBass, {5, 4, 4, 4, 5, 4}, 1, {}},
    {As, "maj13", kNoBass, {X, 1, X, 2, 3, 3}, 1, {}},
    {B, "maj13", kNoBass, {X, 2, X, 3, 4, 4}, 1, {}},
    {C, "min13", kNoBass, {X, 3, 5, 3, 4, 5}, 1, {}},
    {Cs, "min13", kNoBass, {X, 4, 6, 4, 5, 6}, 4, {4, 5, 3}},
    {D, "min13", kNoBass, {X, 5, 7, 5, 6, 7}, 5, {5, 5, 3}},
    {Ds, "min13", kNoBass, {X, 6, 8, 6, 7, 8}, 6, {}},
    {E, "min13", kNoBass, {0, 2, 0, 0, 2, 2}, 1, {}},
    {F, "min13", kNoBass, {1, 3, 1, 1, 3, 1}, 1, {}},
    {Fs, "min13", kNoBass, {2, 4, 2, 2, 4, 2}, 1, {}},
    {G, "min13", kNoBass, {3, 5, 3, 3, 5, 3}, 1, {}},
    {Gs, "min13", kNoBass, {4, 6, 4, 4, 6, 4}, 4, {}},
    {A, "min13", kNoBass, {X, 0, 2, 0, 1, 2}, 1, {}},
    {As, "min13", kNoBass, {X, 1, 3, 1, 2, 3}, 1, {}},
    {B, "min13", kNoBass, {X, 2, 4, 2, 3, 4}, 1, {}},
    {C, "minmaj7", kNoBass, {X, 3, 5, 4, 4, 3}, 1, {}},
    {Cs, "minmaj7", kNoBass, {X, 4, 2, 1, 1, X}, 1, {}},
    {D, "minmaj7", kNoBass, {X, X, 0, 2, 2, 1}, 1, {}},
    {Ds, "minmaj7", kNoBass, {X, X, 1, 3, 3, 2}, 1, {}},
    {E, "minmaj7", kNoBass, {0, 2, 1, 0, 0, 0}, 1, {}},
    {F, "minmaj7", kNoBass, {X, X, 3, 1, 1, 0}, 1, {}},
    {Fs, "minmaj7", kNoBass, {X, X, 4, 2, 2, 1}, 1, {}},
    {G, "minmaj7", kNoBass, {X, X, 5, 3, 3, 2}, 1, {}},
    {Gs, "minmaj7", kNoBass, {4, 6, 5, 4, 4, 4}, 4, {}},
    {A, "minmaj7", kNoBass, {X, 0, 2, 1, 1, 0}, 1, {}},
    {As, "minmaj7", kNoBass, {X, 1, 3, 2, 2, 1}, 1, {}},
    {B, "minmaj7", kNoBass, {X, 2, 0, 3, 0, 2}, 1, {}},
};

// Quality, root string, offsets from string 6 to string 1, barre offset.
constexpr FormRow kForms[] = {
    {"maj", 6, {0, 2, 2, 1, 0, 0}, 0},
    {"min", 6, {0, 2, 2, 0, 0, 0}, 0},
    {"7", 6, {0, 2, 0, 1, 0, 0}, 0},
    {"min7", 6, {0, 2, 0, 0, 0, 0}, 0},
    {"maj7", 6, {0, 2, 1, 1, 0, 0}, 0},
    {"sus4", 6, {0, 2, 2, 2, 0, 0}, 0},
    {"7sus4", 6, {0, 2, 0, 2, 0, 0}, 0},
    {"6", 6, {0, 2, 2, 1, 2, 0}, 0},
    {"min6", 6, {0, 2, 2, 0, 2, 0}, 0},
    {"5", 6, {0, 2, 2, X, X, X}, kNoBarre},
    {"aug", 6, {0, X, 2, 1, 1, X}, kNoBarre},
    {"13", 6, {0, 2, 0, 1, 2, 2}, kNoBarre},
    {"maj", 5, {X, 0, 2, 2, 2, 0}, 0},
    {"min", 5, {X, 0, 2, 2, 1, 0}, 0},
    {"7", 5, {X, 0, 2, 0, 2, 0}, 0},
    {"min7", 5, {X, 0, 2, 0, 1, 0}, 0},
    {"maj7", 5, {X, 0, 2, 1, 2, 0}, 0},
    {"sus2", 5, {X, 0, 2, 2, 0, 0}, 0},
    {"sus4", 5, {X, 0, 2, 2, 3, 0}, 0},
    {"7sus4", 5, {X, 0, 2, 0, 3, X}, 0},
    {"6", 5, {X, 0, 2, 2, 2, 2}, 0},
    {"min6", 5, {X, 0, 2, 2, 1, 2}, 0},
    {"m7b5", 5, {X, 0, 1, 0, 1, X}, kNoBarre},
    {"dim7", 5, {X, 0, 1, -1, 1, X}, kNoBarre},
    {"aug", 5, {X, 0, 3, 2, 2, X}, kNoBarre},
    {"5", 5, {X, 0, 2, 2, X, X}, kNoBarre},
    {"9", 5, {X, 0, 2, 4, 2, 3}, kNoBarre},
    {"maj9", 5, {X, 0, 2, 4, 2, 4}, kNoBarre},
    {"min9", 5, {X, 0, 2, 4, 1, 3}, kNoBarre},
    {"add9", 5, {X, 0, 2, 4, 2, 0}, kNoBarre},
    {"madd9", 5, {X, 0, 2, 4, 1, 0}, kNoBarre},
    {"7b9", 5, {X, 0, 2, 3, 2, 3}, kNoBarre},
    {"aug7", 5, {X, 0, 3, 0, 2, X}, kNoBarre},
    {"dim", 5, {X, 0, 1, 2, 1, X}, kNoBarre},
    {"69", 6, {0, 2, 2, 1, 2, 2}, kNoBarre},
    {"7#9", 6, {0, 2, 0, 1, 0, 3}, kNoBarre},
    {"11", 6, {0, 0, 0, X, 0, 0}, kNoBarre},
    {"maj11", 6, {0, 0, 1, 1, 0, 0}, kNoBarre},
    {"min11", 6, {0, 0, 0, 0, 0, 0}, kNoBarre},
    {"maj13", 6, {0, 2, 1, 1, 2, 0}, kNoBarre},
    {"min13", 6, {0, 2, 0, 0, 2, 0}, kNoBarre},
    {"minmaj7", 6, {0, X, 1, 0, 0, 0}, kNoBarre},
};
// clang-format on

std::array<std::optional<int>, 6> fretList(const std::array<int, 6>& entries) {
  // Starts with six empty optionals, so a muted string needs no assignment of its own. Index 0
  // stays string 6 and index 5 string 1, in the order of the tables.
  std::array<std::optional<int>, 6> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Compares with X rather than testing for zero or a negative number: 0 is an open string or
    // the root's fret, and -1 a real offset. D major, {X, X, 0, 2, 3, 2}, becomes two empty
    // entries followed by 0, 2, 3 and 2.
    if (entries[i] != X) out[i] = entries[i];
  }
  return out;
}

}  // namespace

// Converts the compact rows to the public type and keeps their order. Callers share one constant
// list, so references and pointers into it stay valid until static objects are destroyed at
// program exit.
const std::vector<CuratedGuitarShape>& curatedGuitarShapes() {
  // The initialiser runs on the first call only. The language makes other threads wait for it to
  // finish, so no lock is needed here, and later calls just return the finished list.
  static const std::vector<CuratedGuitarShape> rows = [] {
    std::vector<CuratedGuitarShape> out;
    // The final size is known, so the vector allocates once instead of moving its strings and
    // shapes while it grows.
    out.reserve(std::size(kCurated));
    for (const CuratedRow& row : kCurated) {
      // The barre list starts empty and gets at most one entry, as a row has room for a single
      // barre. The base fret is handed on as it stands, without a check against the frets.
      GuitarShape shape{fretList(row.frets), row.baseFret, {}};
      // Fret 0 can mark "none" here because a curated barre is an absolute fret and lies at 1 or
      // above. The forms need a separate marker, as their 0 is a real offset.
      if (row.barre.fret != 0) shape.barres.push_back(row.barre);
      std::optional<int> bass;
      // Testing against the marker instead of for zero lets a row with C in the bass keep it as 0.
      // An absent value tells callers that the row is for the plain chord.
      if (row.bass != kNoBass) bass = row.bass;
      // The shape isn't used again in this pass, so its barre list is moved instead of copied. The
      // F major row arrives as root 5, "maj", no bass, and a shape with frets 1 3 3 2 1 1, base
      // fret 1 and one barre.
      out.push_back({row.root, QString::fromLatin1(row.quality), bass, std::move(shape)});
    }
    return out;
  }();
  return rows;
}

// The counterpart of curatedGuitarShapes for the movable forms, with the same single construction
// and lifetime. The entries still hold offsets: nothing here picks a root or works out a fret, so
// the caller has to add the root's fret to the offsets and to the barre alike.
const std::vector<MovableGuitarForm>& movableGuitarForms() {
  static const std::vector<MovableGuitarForm> forms = [] {
    std::vector<MovableGuitarForm> out;
    out.reserve(std::size(kForms));
    for (const FormRow& row : kForms) {
      std::optional<int> barre;
      // An offset of 0 has to survive as a present value. A test for non-zero would drop the barre
      // from each form that has one, since all of them store 0.
      if (row.barreOffset != kNoBarre) barre = row.barreOffset;
      // The conversion used for curated frets serves here too, because both tables mark muted
      // strings with X. The "5" form on string 6 becomes 0, 2, 2 and three empty entries, with no
      // barre.
      out.push_back({QString::fromLatin1(row.quality), row.rootString, fretList(row.offsets), barre});
    }
    return out;
  }();
  return forms;
}

}  // namespace qv
