/*
 * Scans each string from the open note to the highest fret and records the places whose pitch
 * class belongs to the chord or is its slash bass. The chord version first resolves root,
 * intervals and bass, then hands them to the version working on plain numbers.
 */
#include "chords/bass_voicing.h"

#include "chords/voicing_support.h"

#include <QHashFunctions>
#include <array>

namespace qv {
namespace {

constexpr int kHighestFret = 4;

BassNoteRole roleOf(int interval) {
  if (interval == 0) return BassNoteRole::root;
  if (interval == 7) return BassNoteRole::fifth;
  return BassNoteRole::tone;
}

}  // namespace

QString toString(BassNoteRole role) {
  switch (role) {
    case BassNoteRole::root: return QStringLiteral("BassNoteRole.root");
    case BassNoteRole::fifth: return QStringLiteral("BassNoteRole.fifth");
    case BassNoteRole::tone: break;
  }
  return QStringLiteral("BassNoteRole.tone");
}

size_t qHash(const BassFretPosition& position, size_t seed) {
  return qHashMulti(seed, position.string, position.fret, int(position.role));
}

size_t qHash(const BassLayout& layout, size_t seed) {
  // Hashing the presence flag separately keeps "no bass" apart from bass 0, which is C.
  seed = qHashMulti(seed, layout.bassPitchClass.has_value(), layout.bassPitchClass.value_or(0));
  seed = qHashRange(layout.positions.begin(), layout.positions.end(), seed);
  return qHashRange(layout.tuning.begin(), layout.tuning.end(), seed);
}

std::optional<BassLayout> resolveBassLayout(const Chord& chord, std::span<const int> tuning) {
  const auto tones = detail::chordIntervals(chord);
  if (!tones) return std::nullopt;
  return resolveBassLayoutFor(tones->root, tones->intervals, tones->bass, tuning);
}

BassLayout resolveBassLayoutFor(int root, std::span<const int> intervals, std::optional<int> bass,
                                std::span<const int> tuning) {
  using detail::wrapPitchClass;
  BassLayout layout;
  if (bass) layout.bassPitchClass = wrapPitchClass(*bass);
  layout.tuning.assign(tuning.begin(), tuning.end());
  for (int s = 0; s < int(tuning.size()); ++s) {
    for (int fret = 0; fret <= kHighestFret; ++fret) {
      const int note = wrapPitchClass(tuning[s] + fret);
      // The first matching interval decides the role. For C major on an E string (4), fret 0 gives
      // 4, a tone, and fret 3 gives 7, the fifth.
      const auto tone = std::find_if(intervals.begin(), intervals.end(),
                                     [&](int interval) { return wrapPitchClass(root + interval) == note; });
      if (tone != intervals.end()) {
        layout.positions.push_back({s, fret, roleOf(*tone)});
      } else if (layout.bassPitchClass == note) {
        layout.positions.push_back({s, fret, BassNoteRole::tone});
      }
    }
  }
  return layout;
}

QString spellTuning(std::span<const int> tuning) {
  static constexpr std::array<const char16_t*, 12> names = {u"C",  u"C#", u"D",  u"D#", u"E",  u"F",
                                                            u"F#", u"G",  u"G#", u"A",  u"A#", u"B"};
  QString out;
  for (int pitch : tuning) out += QStringView(names[detail::wrapPitchClass(pitch)]);
  return out;
}

}  // namespace qv
