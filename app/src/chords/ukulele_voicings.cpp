/*
 * Finds ukulele frets for standard and baritone tuning. The standard path tries a curated index,
 * then a memoised exhaustive search near the nut, then movable forms, and it widens the search to
 * fret 5 in some cases. The baritone path looks in its own curated index first and otherwise
 * borrows the standard shape of the chord 5 semitones higher, then stamps its own tuning on the
 * result. Roots are wrapped to 0..11 before lookups, because index and memo keys are text built
 * from them.
 */
#include "chords/ukulele_voicings.h"

#include "chords/voicing_support.h"

#include <QHash>
#include <QHashFunctions>
#include <QSet>
#include <algorithm>
#include <bit>

namespace qv {
namespace {

using detail::wrapPitchClass;

constexpr std::array<int, 4> kStandardTuning = {7, 0, 4, 9};
// Adding 5 mod 12 to each string gives the standard row: 2 to 7, 7 to 0, 11 to 4, 4 to 9. The same
// frets therefore sound the same chord 5 semitones lower.
constexpr std::array<int, 4> kBaritoneTuning = {2, 7, 11, 4};
// The baritone strings lie this many semitones below the standard ones.
constexpr int kBaritoneShift = 5;
constexpr int kNeckLimit = 12;

QHash<QString, UkuleleShape> indexOf(const std::vector<CuratedUkuleleShape>& rows, bool keyEndsWithBar) {
  QHash<QString, UkuleleShape> out;
  // A later row replaces an earlier one with the same key.
  for (const CuratedUkuleleShape& row : rows) {
    QString key = detail::curatedKey(row.root, row.quality, std::nullopt);
    // Matches the form baritoneCuratedKey gives a key without a bass; without the bar those
    // lookups would all miss.
    if (keyEndsWithBar) key += u'|';
    out.insert(key, row.shape);
  }
  return out;
}

const QHash<QString, UkuleleShape>& curatedUkuleleIndex() {
  static const QHash<QString, UkuleleShape> index = indexOf(curatedUkuleleShapes(), false);
  return index;
}

// Keys are root|quality|bass, the bass empty when there is none.
const QHash<QString, UkuleleShape>& baritoneCuratedIndex() {
  static const QHash<QString, UkuleleShape> index = indexOf(curatedBaritoneUkuleleShapes(), true);
  return index;
}

QString baritoneCuratedKey(int root, const QString& quality, std::optional<int> bass) {
  return detail::curatedKey(root, quality, std::nullopt) + u'|' + (bass ? QString::number(*bass) : QString());
}

std::optional<UkuleleShape> lookUp(const QHash<QString, UkuleleShape>& index, const QString& key) {
  const auto found = index.constFind(key);
  if (found == index.cend()) return std::nullopt;
  return *found;
}

// The qualities of the standard curated table and of the movable forms.
const QSet<QString>& openPositionQualities() {
  static const QSet<QString> qualities = [] {
    QSet<QString> out;
    for (const auto& row : curatedUkuleleShapes()) out.insert(row.quality);
    for (const auto& form : movableUkuleleForms()) out.insert(form.quality);
    return out;
  }();
  return qualities;
}

detail::SearchMemo<UkuleleShape>& openPositionMemo() {
  static detail::SearchMemo<UkuleleShape> memo;
  return memo;
}

// The ukulele's own omittable intervals, after the extended table.
std::optional<std::vector<int>> ownOmittableIntervals(const QString& quality) {
  // Four strings sound at most four different notes, so a chord of five or more tones can pass the
  // required test only if some tones may be left out.
  if (quality == u"13") return std::vector<int>{7, 2};
  if (quality == u"9" || quality == u"maj9" || quality == u"min9" || quality == u"7b9") return std::vector<int>{7};
  return std::nullopt;
}

using Score = std::array<int, 8>;

// No string is muted and no rule decides the lowest note; pressed frets
// span at most 3. The lowest score (missing tones, highest fret, pressed
// strings, fret sum, then frets from string 4) wins; the first of equals
// stays.
std::optional<UkuleleShape> searchOpenPosition(int root, const QString& quality, int maxFret) {
  const auto tones = detail::searchTonesFor(root, quality, ownOmittableIntervals);
  if (!tones) return std::nullopt;
  const unsigned chordTones = tones->chord;
  const unsigned required = tones->required;
  std::optional<Score> best;
  std::array<int, 4> bestFrets = {};
  std::array<int, 4> f = {};
  while (true) {
    unsigned sounding = 0;
    bool fits = true;
    int lowestPressed = 99;
    int highestPressed = 0;
    for (int i = 0; i < 4 && fits; ++i) {
      const int note = (kStandardTuning[i] + f[i]) % 12;
      fits = (chordTones >> note) & 1u;
      sounding |= 1u << note;
      if (f[i] > 0) {
        lowestPressed = std::min(lowestPressed, f[i]);
        highestPressed = std::max(highestPressed, f[i]);
      }
    }
    // Open strings are ignored: frets 0, 2, 4, 5 differ by 3 and pass, while 1 and 5 differ by 4
    // and fail.
    const bool spanFits = lowestPressed == 99 || highestPressed - lowestPressed <= 3;
    if (fits && spanFits && (sounding & required) == required) {
      const int pressed = int(std::count_if(f.begin(), f.end(), [](int fret) { return fret > 0; }));
      // std::array compares element by element, so an earlier entry outweighs all later ones. For
      // C major, 0003 scores 0, 3, 1, 3, 0, 0, 0, 3 and beats 0403 with 0, 4, 2, 7, 0, 4, 0, 3 at
      // the second entry, the highest fret.
      const Score score = {std::popcount(chordTones & ~sounding),
                           *std::max_element(f.begin(), f.end()),
                           pressed,
                           f[0] + f[1] + f[2] + f[3],
                           f[0],
                           f[1],
                           f[2],
                           f[3]};
      if (!best || score < *best) {
        best = score;
        bestFrets = f;
      }
    }
    // Next fingering: string 1 turns fastest, string 4 slowest.
    int i = 3;
    while (i >= 0 && f[i] == maxFret) f[i--] = 0;
    // All strings have reset, so every fingering was tried: 5^4 = 625 for limit 4, 1296 for limit
    // 5.
    if (i < 0) break;
    ++f[i];
  }
  if (!best) return std::nullopt;
  UkuleleShape shape;
  for (int i = 0; i < 4; ++i) shape.frets[i] = bestFrets[i];
  return shape;
}

std::optional<UkuleleShape> resolveOpenPosition(int root, const QString& quality, int maxFret = 4) {
  // A quality found in neither table gets no search and no memo entry.
  if (!openPositionQualities().contains(quality)) return std::nullopt;
  const QString key = QString::number(root) + u'|' + quality + u'|' + QString::number(maxFret);
  return openPositionMemo().get(key, [&] { return searchOpenPosition(root, quality, maxFret); });
}

std::optional<UkuleleShape> resolveMovableUkulele(int root, const QString& quality) {
  return detail::lowestPlacement(movableUkuleleForms(), quality, root, applyMovableUkuleleForm);
}

}  // namespace

int UkuleleShape::fretRows() const { return detail::fretRowsFor(baseFret, frets); }

std::optional<UkuleleShape> resolveUkuleleShape(const Chord& chord) {
  const auto pitches = detail::chordPitches(chord);
  if (!pitches) return std::nullopt;
  return resolveUkuleleShapeFor(pitches->root, pitches->quality, pitches->bass);
}

std::optional<UkuleleShape> resolveUkuleleBaritoneShape(const Chord& chord) {
  const auto pitches = detail::chordPitches(chord);
  if (!pitches) return std::nullopt;
  return resolveUkuleleBaritoneShapeFor(pitches->root, pitches->quality, pitches->bass);
}

// There are no slash rows: a slash chord shows its plain chord's shape.
std::optional<UkuleleShape> resolveUkuleleShapeFor(int root, const QString& quality, std::optional<int>) {
  // Only canonical keys reach the memo, which keeps it within its bound.
  if (!detail::isCanonicalQuality(quality)) return std::nullopt;
  root = wrapPitchClass(root);
  if (auto curated = lookUp(curatedUkuleleIndex(), detail::curatedKey(root, quality, std::nullopt))) return curated;
  // Limit 4 goes first because the score puts missing tones before the highest fret: a search up
  // to 5 could prefer a fuller shape at fret 5 to a playable lower one.
  if (auto open = resolveOpenPosition(root, quality)) return open;
  if (detail::isExtendedQuality(quality)) {
    if (auto open = resolveOpenPosition(root, quality, 5)) return open;
  }
  auto movable = resolveMovableUkulele(root, quality);
  if (movable && movable->baseFret > 5) {
    // This can succeed only for qualities that are not extended; for extended ones the same search
    // has already failed above. With no movable form at all it is not tried.
    if (auto open = resolveOpenPosition(root, quality, 5)) return open;
  }
  return movable;
}

std::optional<UkuleleShape> resolveUkuleleBaritoneShapeFor(int root, const QString& quality, std::optional<int> bass) {
  if (!detail::isCanonicalQuality(quality)) return std::nullopt;
  root = wrapPitchClass(root);
  if (bass) bass = wrapPitchClass(*bass);
  auto found = lookUp(baritoneCuratedIndex(), baritoneCuratedKey(root, quality, bass));
  // A slash chord without a row of its own falls back to the plain baritone row before any
  // standard shape is borrowed.
  if (!found && bass) found = lookUp(baritoneCuratedIndex(), baritoneCuratedKey(root, quality, std::nullopt));
  if (!found) {
    std::optional<int> shiftedBass;
    if (bass) shiftedBass = wrapPitchClass(*bass + kBaritoneShift);
    // D (root 2) becomes G (root 7), whose shape 0232 sounds 7, 2, 7, 11 in standard tuning. On
    // the baritone strings the same frets sound 2, 9, 2, 6, which is D major.
    found = resolveUkuleleShapeFor(wrapPitchClass(root + kBaritoneShift), quality, shiftedBass);
  }
  if (!found) return std::nullopt;
  // The shape is a copy, so changing its tuning leaves the shared index untouched.
  found->tuning = kBaritoneTuning;
  return found;
}

std::optional<UkuleleShape> applyMovableUkuleleForm(const MovableUkuleleForm& form, int root) {
  const int rootIndex = form.rootIndex();
  // Checked before rootIndex is used to read the tuning array.
  if (rootIndex < 0 || rootIndex >= 4) return std::nullopt;
  root = wrapPitchClass(root);
  const int open = kStandardTuning[rootIndex];
  for (int i = 0; i <= 12; ++i) {
    // Frets 0 and 12 both match when the open string is the root, so a form with a negative offset
    // gets a second try at 12.
    if ((open + i) % 12 != root) continue;
    UkuleleShape shape;
    int lowest = 99;
    int highest = 0;
    bool negative = false;
    for (int s = 0; s < 4; ++s) {
      const int fret = form.offsets[s] + i;
      negative = negative || fret < 0;
      lowest = std::min(lowest, fret);
      highest = std::max(highest, fret);
      shape.frets[s] = fret;
    }
    if (negative || highest > kNeckLimit) continue;
    // Raised before the span test: open strings do not widen the span.
    lowest = std::max(lowest, 1);
    // Frets 0 to 5 count as 1 to 5, a span of 5, and pass; 1 to 6 span 6 and fail.
    if (highest - lowest + 1 > 5) continue;
    shape.baseFret = lowest;
    return shape;
  }
  return std::nullopt;
}

size_t qHash(const UkuleleShape& shape, size_t seed) {
  seed = qHashMulti(seed, shape.baseFret);
  seed = detail::hashFrets(shape.frets, seed);
  seed = qHashRange(shape.barres.begin(), shape.barres.end(), seed);
  // Mixing in the tuning lets equal frets on standard and baritone strings hash differently.
  return qHashRange(shape.tuning.begin(), shape.tuning.end(), seed);
}

std::optional<UkuleleShape> detail::searchOpenUkuleleShape(int root, const QString& quality, int maxFret) {
  // Goes straight to the search, past the memo and the quality check in resolveOpenPosition, so
  // only the root needs wrapping here.
  return searchOpenPosition(wrapPitchClass(root), quality, maxFret);
}

}  // namespace qv
