/*
 * Finds guitar frets for a chord by trying sources in a fixed order: an index of hand-made rows,
 * an exhaustive search near the nut, and movable forms slid up the neck. The chord is first
 * reduced to root, quality and bass, and the root is wrapped to 0..11, because the index and the
 * memo are keyed by text built from these values. Both are function-local statics, created on
 * first use and shared by later calls.
 */
#include "chords/guitar_voicings.h"

#include "chords/voicing_support.h"

#include <QHash>
#include <QHashFunctions>
#include <algorithm>
#include <bit>

namespace qv {
namespace {

using detail::wrapPitchClass;

// Open strings from string 6 to string 1: E A D G B E.
constexpr std::array<int, 6> kTuning = {4, 9, 2, 7, 11, 4};
constexpr int kMuted = -1;
// A muted string ranks as fret 5 when two fingerings are compared string by
// string.
constexpr int kMutedRank = 5;

using Fingering = std::array<int, 6>;  // kMuted or a fret

const QHash<QString, GuitarShape>& curatedIndex() {
  static const QHash<QString, GuitarShape> index = [] {
    QHash<QString, GuitarShape> out;
    for (const CuratedGuitarShape& row : curatedGuitarShapes()) {
      // QHash::insert overwrites, so of two rows with the same key the later one is kept.
      out.insert(detail::curatedKey(row.root, row.quality, row.bass), row.shape);
    }
    return out;
  }();
  return index;
}

std::optional<GuitarShape> curatedShape(int root, const QString& quality, std::optional<int> bass) {
  const auto& index = curatedIndex();
  const auto found = index.constFind(detail::curatedKey(root, quality, bass));
  if (found == index.cend()) return std::nullopt;
  return *found;
}

detail::SearchMemo<GuitarShape>& openShapeMemo() {
  static detail::SearchMemo<GuitarShape> memo;
  return memo;
}

// Index i holds string 6 - i, so x32010 gives 5; with no sounding string the result is 1.
int firstSoundingString(const std::array<std::optional<int>, 6>& frets) {
  for (int i = 0; i < 6; ++i) {
    if (frets[i]) return 6 - i;
  }
  return 1;
}

int lastSoundingString(const std::array<std::optional<int>, 6>& frets) {
  for (int i = 5; i >= 0; --i) {
    if (frets[i]) return 6 - i;
  }
  return 1;
}

struct FingeringTraits {
  int muted = 0;
  int highest = 0;
  int sum = 0;
};

FingeringTraits traitsOf(const Fingering& f) {
  FingeringTraits t;
  for (int fret : f) {
    if (fret == kMuted) {
      ++t.muted;
    } else {
      t.highest = std::max(t.highest, fret);
      t.sum += fret;
    }
  }
  return t;
}

// Negative when `a` is the better open shape: fewer muted strings, then a
// lower highest fret, a lower fret sum, and lower frets string by string.
int compareOpenShapes(const Fingering& a, const Fingering& b) {
  const FingeringTraits ta = traitsOf(a);
  const FingeringTraits tb = traitsOf(b);
  if (ta.muted != tb.muted) return ta.muted - tb.muted;
  if (ta.highest != tb.highest) return ta.highest - tb.highest;
  if (ta.sum != tb.sum) return ta.sum - tb.sum;
  for (int i = 0; i < 6; ++i) {
    // Taken raw, -1 would beat an open string; ranked as 5 it loses to frets 0 to 4 and ties with
    // fret 5.
    const int fa = a[i] == kMuted ? kMutedRank : a[i];
    const int fb = b[i] == kMuted ? kMutedRank : b[i];
    if (fa != fb) return fa - fb;
  }
  return 0;
}

// Strings 6 and 5 may be muted, strings 4 to 1 always sound; the lowest
// sounding string must play the root, every note must be a chord tone and
// every required tone must sound. Fewest missing tones wins, then
// compareOpenShapes; the earlier of equals stays.
std::optional<GuitarShape> searchOpenShape(int root, const QString& quality, int maxFret) {
  const auto tones = detail::searchTonesFor(root, quality, nullptr);
  if (!tones) return std::nullopt;
  const unsigned chordTones = tones->chord;
  const unsigned required = tones->required;
  std::optional<Fingering> best;
  int bestMissing = 0;
  Fingering f;
  const auto lowestFret = [](int index) { return index < 2 ? kMuted : 0; };
  for (int i = 0; i < 6; ++i) f[i] = lowestFret(i);
  while (true) {
    unsigned sounding = 0;
    int bass = -1;
    bool fits = true;
    for (int i = 0; i < 6 && fits; ++i) {
      if (f[i] == kMuted) continue;
      const int note = (kTuning[i] + f[i]) % 12;
      if (bass < 0) bass = note;
      fits = (chordTones >> note) & 1u;
      sounding |= 1u << note;
    }
    if (fits && bass == root && (sounding & required) == required) {
      // Only tones outside the required set can still be missing here. For chord tones 0, 4, 7 and
      // 10, x32310 sounds 0, 4, 10, 0, 4, so missing is 1 (note 7).
      const int missing = std::popcount(chordTones & ~sounding);
      if (!best || missing < bestMissing || (missing == bestMissing && compareOpenShapes(f, *best) < 0)) {
        best = f;
        bestMissing = missing;
      }
    }
    // Next fingering: string 1 turns fastest, string 6 slowest.
    int i = 5;
    // Works like an odometer: a string at maxFret resets and the next lower string advances. Limit
    // 4 gives 6 * 6 * 5^4 = 22500 fingerings, limit 5 gives 63504. maxFret must be at least 0,
    // since a string resets only on reaching it exactly.
    while (i >= 0 && f[i] == maxFret) {
      f[i] = lowestFret(i);
      --i;
    }
    if (i < 0) break;
    // A muted string steps to open here, which relies on kMuted being -1.
    ++f[i];
  }
  if (!best) return std::nullopt;
  GuitarShape shape;
  for (int i = 0; i < 6; ++i) {
    if ((*best)[i] != kMuted) shape.frets[i] = (*best)[i];
  }
  return shape;
}

std::optional<GuitarShape> openShapeFor(int root, const QString& quality, int maxFret = 4) {
  // The fret limit is part of the key because callers use both 4 and 5, and the two searches can
  // give different shapes.
  const QString key = QString::number(root) + u'|' + quality + u'|' + QString::number(maxFret);
  return openShapeMemo().get(key, [&] { return searchOpenShape(root, quality, maxFret); });
}

std::optional<GuitarShape> resolveMovable(int root, const QString& quality) {
  const auto best = detail::lowestPlacement(movableGuitarForms(), quality, root, applyMovableForm);
  // A form based at fret 5 or lower is kept as it is; a missing form also returns here, without an
  // open search.
  if (!best || best->baseFret <= 5) return best;
  if (auto open = openShapeFor(root, quality)) return open;
  return best;
}

}  // namespace

int GuitarShape::fretRows() const { return detail::fretRowsFor(baseFret, frets); }

std::optional<GuitarShape> resolveGuitarShape(const Chord& chord) {
  const auto pitches = detail::chordPitches(chord);
  if (!pitches) return std::nullopt;
  return resolveGuitarShapeFor(pitches->root, pitches->quality, pitches->bass);
}

std::optional<GuitarShape> resolveGuitarShapeFor(int root, const QString& quality, std::optional<int> bass) {
  // Only canonical keys reach the memo, which keeps it within its bound.
  if (!detail::isCanonicalQuality(quality)) return std::nullopt;
  root = wrapPitchClass(root);
  if (bass) {
    if (auto slash = curatedShape(root, quality, wrapPitchClass(*bass))) return slash;
  }
  if (auto plain = curatedShape(root, quality, std::nullopt)) return plain;
  if (detail::isExtendedQuality(quality)) {
    // The search up to fret 5 covers all fingerings of the one up to fret 4, so when it fails, the
    // fallback in resolveMovable cannot succeed for an extended quality.
    if (auto open = openShapeFor(root, quality, 5)) return open;
  }
  return resolveMovable(root, quality);
}

std::optional<GuitarShape> applyMovableForm(const MovableGuitarForm& form, int root) {
  const int rootIndex = form.rootIndex();
  if (rootIndex < 0 || rootIndex >= 6) return std::nullopt;
  root = wrapPitchClass(root);
  const int open = kTuning[rootIndex];
  for (int i = 0; i <= 12; ++i) {
    // Two frets match only when the open string is the root: 0 and 12. A form with offset -1 then
    // fails at 0 and is tried again at 12; for other roots a failed fret ends in no shape.
    if ((open + i) % 12 != root) continue;
    GuitarShape shape;
    bool negative = false;
    int lowest = 99;
    int highest = 0;
    for (int s = 0; s < 6; ++s) {
      if (!form.offsets[s]) continue;
      const int fret = *form.offsets[s] + i;
      negative = negative || fret < 0;
      lowest = std::min(lowest, fret);
      highest = std::max(highest, fret);
      shape.frets[s] = fret;
    }
    // The span counts both end frets, and open strings count as fret 0: frets 3 to 7 span 5 and
    // pass, 0 to 5 span 6 and fail.
    if (negative || highest - lowest + 1 > 5) continue;
    shape.baseFret = std::max(lowest, 1);
    // A barre landing on fret 0 is dropped, as the nut already stops those strings. With
    // barreOffset 0 and the root on string 6, E (root fret 0) gets none and F gets one at fret 1.
    if (form.barreOffset && i + *form.barreOffset != 0) {
      shape.barres.push_back(
          {i + *form.barreOffset, firstSoundingString(shape.frets), lastSoundingString(shape.frets)});
    }
    return shape;
  }
  return std::nullopt;
}

size_t qHash(const GuitarBarre& barre, size_t seed) {
  return qHashMulti(seed, barre.fret, barre.firstString, barre.lastString);
}

size_t qHash(const GuitarShape& shape, size_t seed) {
  seed = qHashMulti(seed, shape.baseFret);
  seed = detail::hashFrets(shape.frets, seed);
  return qHashRange(shape.barres.begin(), shape.barres.end(), seed);
}

std::optional<GuitarShape> detail::searchOpenGuitarShape(int root, const QString& quality, int maxFret) {
  // The search compares the bass, always 0 to 11, with the root, so an unwrapped root would never
  // match.
  return searchOpenShape(wrapPitchClass(root), quality, maxFret);
}

qsizetype detail::guitarOpenShapeMemoSize() { return openShapeMemo().size(); }

}  // namespace qv
