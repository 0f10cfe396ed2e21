/*
 * Reduces chords and qualities to pitch classes modulo 12 for the resolvers, and supplies the
 * lookup keys, row counts and hashes they share. A chord without a usable root or quality yields
 * nothing, while a missing bass is accepted. One table of extended qualities decides both which
 * tones a search may omit and which qualities count as extended, so editing it changes both.
 */
#include "chords/voicing_support.h"

#include "chords/chord_semantics.h"

#include <QHashFunctions>
#include <QSet>
#include <algorithm>

namespace qv::detail {

int wrapPitchClass(int pitch) { return (pitch % 12 + 12) % 12; }

bool isCanonicalQuality(const QString& quality) {
  static const QSet<QString> keys(canonicalQualities().begin(), canonicalQualities().end());
  return keys.contains(quality);
}

namespace {
std::optional<int> bassOf(const Chord& chord) {
  if (!chord.bass()) return std::nullopt;
  return pitchClassOf(*chord.bass());
}
}  // namespace

std::optional<ChordPitches> chordPitches(const Chord& chord) {
  if (!chord.root()) return std::nullopt;
  auto quality = normalizeQuality(chord.quality());
  const auto root = pitchClassOf(*chord.root());
  if (!quality || !root) return std::nullopt;
  return ChordPitches{*root, std::move(*quality), bassOf(chord)};
}

std::optional<ChordIntervals> chordIntervals(const Chord& chord) {
  if (!chord.root()) return std::nullopt;
  // Takes the quality as written, whereas chordPitches normalises it first because its result
  // carries the canonical key.
  const auto intervals = intervalsFor(chord.quality());
  const auto root = pitchClassOf(*chord.root());
  if (!intervals || !root) return std::nullopt;
  return ChordIntervals{*root, *intervals, bassOf(chord)};
}

QString curatedKey(int root, const QString& quality, std::optional<int> bass) {
  QString key = QString::number(root) + u'|' + quality;
  if (bass) key += u'|' + QString::number(*bass);
  return key;
}

int fretRowsFor(int baseFret, std::span<const std::optional<int>> frets) {
  int highest = baseFret;
  for (const auto& fret : frets) {
    if (fret) highest = std::max(highest, *fret);
  }
  // Base fret 5 with highest fret 7 needs three rows and gets four; a wider span than five rows
  // still gets five.
  return std::clamp(highest - baseFret + 1, 4, 5);
}

size_t hashFrets(std::span<const std::optional<int>> frets, size_t seed) {
  // Hashing has_value() separately keeps a muted string apart from an open one, since both
  // contribute 0 as their fret.
  for (const auto& fret : frets) seed = qHashMulti(seed, fret.has_value(), fret.value_or(0));
  return seed;
}

namespace {
// The empty list for dim is still a match: it stops the instrument's own list from being asked, so
// dim keeps all its tones.
std::optional<std::span<const int>> extendedOmittableIntervals(const QString& quality) {
  static constexpr int kFifth[] = {7};
  static constexpr int kFifthNinthThird[] = {7, 2, 4};
  static constexpr int kFifthNinth[] = {7, 2};
  static const QHash<QString, std::span<const int>> table = {
      {QStringLiteral("dim"), std::span<const int>()},
      {QStringLiteral("69"), kFifth},
      {QStringLiteral("7#9"), kFifth},
      {QStringLiteral("11"), kFifthNinthThird},
      {QStringLiteral("maj11"), kFifthNinth},
      {QStringLiteral("min11"), kFifthNinth},
      {QStringLiteral("maj13"), kFifthNinth},
      {QStringLiteral("min13"), kFifthNinth},
      {QStringLiteral("minmaj7"), kFifth},
  };
  const auto found = table.constFind(quality);
  if (found == table.cend()) return std::nullopt;
  return *found;
}

std::vector<int> omittableIntervals(const QString& quality, size_t intervalCount, OwnOmittableIntervals own) {
  if (const auto extended = extendedOmittableIntervals(quality)) return {extended->begin(), extended->end()};
  if (own) {
    if (auto intervals = own(quality)) return std::move(*intervals);
  }
  if (intervalCount < 4) return {};
  return {7};
}
}  // namespace

bool isExtendedQuality(const QString& quality) { return extendedOmittableIntervals(quality).has_value(); }

// For root 7 and intervals 0, 4, 7, 10 the chord bits are 7, 11, 2 and 5; omitting the fifth
// clears bit 2 from `required` only. Omitting an interval the chord lacks changes nothing.
std::optional<SearchTones> searchTonesFor(int root, const QString& quality, OwnOmittableIntervals own) {
  const auto intervals = intervalsFor(quality);
  if (!intervals) return std::nullopt;
  SearchTones tones;
  for (int interval : *intervals) tones.chord |= 1u << wrapPitchClass(root + interval);
  tones.required = tones.chord;
  for (int interval : omittableIntervals(quality, intervals->size(), own)) {
    tones.required &= ~(1u << wrapPitchClass(root + interval));
  }
  return tones;
}

}  // namespace qv::detail
