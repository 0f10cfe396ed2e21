#pragma once

// Helpers shared by the guitar, ukulele, piano and bass resolvers.

#include "chordpro/chord.h"

#include <QHash>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace qv::detail {

// The pitch class 0..11 of any integer (negative ones included).
int wrapPitchClass(int pitch);

// Whether the text is one of the 31 canonical quality keys.
bool isCanonicalQuality(const QString& quality);

// What the fingering resolvers need of a chord.
struct ChordPitches {
  int root = 0;
  // A canonical quality key.
  QString quality;
  std::optional<int> bass;
};

// The root and bass pitch classes and canonical quality of a chord; nothing
// for an unparsed chord or an unknown quality.
std::optional<ChordPitches> chordPitches(const Chord& chord);

// What the piano and bass layouts need of a chord.
struct ChordIntervals {
  int root = 0;
  // Semitones above the root, root first; constant storage.
  std::span<const int> intervals;
  std::optional<int> bass;
};

// The root and bass pitch classes and intervals of a chord; nothing for an
// unparsed chord or a quality whose intervals are unknown.
std::optional<ChordIntervals> chordIntervals(const Chord& chord);

// The placement of the forms of `quality` with the lowest base fret; in table
// order, a later placement must be strictly lower to win. Nothing when no
// form of the quality fits.
template <typename Form, typename Place>
auto lowestPlacement(const std::vector<Form>& forms, const QString& quality, int root, Place place) {
  decltype(place(forms.front(), root)) best;
  for (const Form& form : forms) {
    if (form.quality != quality) continue;
    auto placed = place(form, root);
    if (placed && (!best || placed->baseFret < best->baseFret)) best = std::move(placed);
  }
  return best;
}

// The index key of a curated shape: root, "|", quality and, with a bass,
// "|" and the bass ("11|min9", "2|maj|6").
QString curatedKey(int root, const QString& quality, std::optional<int> bass);

// Rows of a fret diagram: from the base fret to the highest pressed or open
// fret, at least 4 and at most 5.
int fretRowsFor(int baseFret, std::span<const std::optional<int>> frets);

// Folds a fret list into a hash; a muted string hashes apart from any fret.
size_t hashFrets(std::span<const std::optional<int>> frets, size_t seed);

// An instrument's own omittable intervals for a quality outside the extended
// table, or nothing for the default.
using OwnOmittableIntervals = std::optional<std::vector<int>> (*)(const QString& quality);

// The tones of an open-position search, as bit sets of pitch classes.
struct SearchTones {
  unsigned chord = 0;
  // The chord tones without the ones the search may leave out: for the
  // extended qualities (dim, 69, 7#9, 11, maj11, min11, maj13, min13,
  // minmaj7) their own intervals, else the instrument's own, else none below
  // four intervals and the fifth from four on.
  unsigned required = 0;
};

// The search tones of a root and quality; nothing for an unknown quality.
// `own` may be null.
std::optional<SearchTones> searchTonesFor(int root, const QString& quality, OwnOmittableIntervals own);

// Whether the quality is one of the extended qualities named above.
bool isExtendedQuality(const QString& quality);

// A process-wide memo of search results, absent results included. Safe to
// use from several threads; a search runs outside the lock, and when two
// threads search the same key the first stored result is kept.
template <typename Shape>
class SearchMemo {
 public:
  std::optional<Shape> get(const QString& key, const std::function<std::optional<Shape>()>& search) {
    {
      std::lock_guard lock(mutex_);
      const auto found = entries_.constFind(key);
      if (found != entries_.cend()) return *found;
    }
    std::optional<Shape> result = search();
    std::lock_guard lock(mutex_);
    auto stored = entries_.constFind(key);
    if (stored == entries_.cend()) stored = entries_.insert(key, std::move(result));
    return *stored;
  }

  qsizetype size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  mutable std::mutex mutex_;
  QHash<QString, std::optional<Shape>> entries_;
};

}  // namespace qv::detail
