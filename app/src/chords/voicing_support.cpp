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

std::optional<ChordPitches> chordPitches(const Chord& chord) {
  if (!chord.root()) return std::nullopt;
  auto quality = normalizeQuality(chord.quality());
  const auto root = pitchClassOf(*chord.root());
  if (!quality || !root) return std::nullopt;
  std::optional<int> bass;
  if (chord.bass()) bass = pitchClassOf(*chord.bass());
  return ChordPitches{*root, std::move(*quality), bass};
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
  return std::clamp(highest - baseFret + 1, 4, 5);
}

size_t hashFrets(std::span<const std::optional<int>> frets, size_t seed) {
  for (const auto& fret : frets) seed = qHashMulti(seed, fret.has_value(), fret.value_or(0));
  return seed;
}

std::optional<std::span<const int>> extendedOmittableIntervals(const QString& quality) {
  static constexpr int kNone[] = {0};
  static constexpr int kFifth[] = {7};
  static constexpr int kFifthNinthThird[] = {7, 2, 4};
  static constexpr int kFifthNinth[] = {7, 2};
  static const QHash<QString, std::span<const int>> table = {
      {QStringLiteral("dim"), std::span<const int>(kNone, 0)},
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

}  // namespace qv::detail
