/*
 * Gives the chord help's instruments their names, stored ids and tuning texts, and keeps the
 * enabled ones as a bit set. The enum values serve both as bit positions and as indexes into
 * kChordDiagramInstruments, so the two must keep the same order. Stored text is read by parse,
 * which falls back to the default set, and written by serialize, with chordDiagramInstrumentId
 * supplying the ids for both.
 */
#include "ui/chord_help/chord_diagram_instrument.h"

#include "chords/bass_voicing.h"

#include <QStringList>

namespace qv {

namespace {

constexpr std::uint8_t bitOf(ChordDiagramInstrument instrument) {
  // Guitar (0) gives 1, piano 2, and so on to ukuleleBaritone (6) with 64, so the seven fit the
  // 8-bit field; a ninth instrument would need a wider one.
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(instrument));
}

// Pitch classes counted from C = 0, in string order: 7, 0, 4, 9 is G, C, E, A.
constexpr std::array<int, 4> kUkuleleStrings = {7, 0, 4, 9};
constexpr std::array<int, 4> kBaritoneStrings = {2, 7, 11, 4};

}  // namespace

// Objects in one source file are initialized in order of definition, so the tuning labels must
// stay above the legend labels built from them.
const QString kUkuleleTuningLabel = spellTuning(kUkuleleStrings);
const QString kUkuleleBaritoneTuningLabel = spellTuning(kBaritoneStrings);
const QString kUkuleleLegendLabel = kUkuleleTuningLabel + QStringLiteral(" - Ukulele");
const QString kUkuleleBaritoneLegendLabel = kUkuleleBaritoneTuningLabel + QStringLiteral(" - Baritone Uke");

QString chordDiagramInstrumentName(ChordDiagramInstrument instrument) {
  switch (instrument) {
    case ChordDiagramInstrument::guitar: return QStringLiteral("Guitar");
    case ChordDiagramInstrument::piano: return QStringLiteral("Piano");
    case ChordDiagramInstrument::bass4: return QStringLiteral("4-string bass");
    case ChordDiagramInstrument::bass5: return QStringLiteral("5-string bass");
    case ChordDiagramInstrument::bass6: return QStringLiteral("6-string bass");
    case ChordDiagramInstrument::ukulele: return QStringLiteral("Ukulele");
    case ChordDiagramInstrument::ukuleleBaritone: return QStringLiteral("Baritone uke");
  }
  // Reached only by a value outside the enum; without a default case, compilers can warn when a
  // new instrument is left out of the switch.
  return {};
}

// These ids end up in stored text. Changing one makes parse skip that instrument in text written
// earlier.
QString chordDiagramInstrumentId(ChordDiagramInstrument instrument) {
  switch (instrument) {
    case ChordDiagramInstrument::guitar: return QStringLiteral("guitar");
    case ChordDiagramInstrument::piano: return QStringLiteral("piano");
    case ChordDiagramInstrument::bass4: return QStringLiteral("bass4");
    case ChordDiagramInstrument::bass5: return QStringLiteral("bass5");
    case ChordDiagramInstrument::bass6: return QStringLiteral("bass6");
    case ChordDiagramInstrument::ukulele: return QStringLiteral("ukulele");
    case ChordDiagramInstrument::ukuleleBaritone: return QStringLiteral("baritone_ukulele");
  }
  return {};
}

ChordDiagramInstrumentSet::ChordDiagramInstrumentSet(std::initializer_list<ChordDiagramInstrument> instruments) {
  for (ChordDiagramInstrument instrument : instruments) insert(instrument);
}

bool ChordDiagramInstrumentSet::contains(ChordDiagramInstrument instrument) const {
  return (bits_ & bitOf(instrument)) != 0;
}

void ChordDiagramInstrumentSet::insert(ChordDiagramInstrument instrument) { bits_ |= bitOf(instrument); }

void ChordDiagramInstrumentSet::remove(ChordDiagramInstrument instrument) {
  bits_ = static_cast<std::uint8_t>(bits_ & ~bitOf(instrument));
}

// Counts by building the list, so isEmpty is the cheaper test for an empty set.
int ChordDiagramInstrumentSet::size() const { return static_cast<int>(toList().size()); }

std::vector<ChordDiagramInstrument> ChordDiagramInstrumentSet::toList() const {
  std::vector<ChordDiagramInstrument> out;
  // The order comes from this walk, not from the order of insertion.
  for (ChordDiagramInstrument instrument : kChordDiagramInstruments) {
    if (contains(instrument)) out.push_back(instrument);
  }
  return out;
}

const ChordDiagramInstrumentSet& defaultChordDiagramInstruments() {
  static const ChordDiagramInstrumentSet set{ChordDiagramInstrument::guitar, ChordDiagramInstrument::piano,
                                             ChordDiagramInstrument::bass4};
  return set;
}

ChordDiagramInstrumentSet parseChordDiagramInstrumentsEnabled(const std::optional<QString>& stored) {
  if (!stored || stored->isEmpty()) return defaultChordDiagramInstruments();
  const QStringList pieces = stored->split(u',');
  ChordDiagramInstrumentSet out;
  // Walking the instruments rather than the pieces drops unknown ids and duplicates:
  // "piano,foo,piano" gives just piano.
  for (ChordDiagramInstrument instrument : kChordDiagramInstruments) {
    if (pieces.contains(chordDiagramInstrumentId(instrument))) out.insert(instrument);
  }
  // The empty set serializes to "", so it reads back as the default set, not as empty.
  return out.isEmpty() ? defaultChordDiagramInstruments() : out;
}

QString serializeChordDiagramInstrumentsEnabled(const ChordDiagramInstrumentSet& enabled) {
  QStringList ids;
  for (ChordDiagramInstrument instrument : enabled.toList()) ids << chordDiagramInstrumentId(instrument);
  return ids.join(u',');
}

ChordDiagramInstrument nextEnabledChordDiagramInstrument(ChordDiagramInstrument current,
                                                         const ChordDiagramInstrumentSet& enabled) {
  const int count = static_cast<int>(kChordDiagramInstruments.size());
  const int from = static_cast<int>(current);
  // From ukulele (5) with guitar and bass4 enabled, step 1 tries index 6, which is not enabled,
  // and step 2 tries 7 % 7 = 0 and returns guitar. The last step, 7, comes back to current itself.
  for (int step = 1; step <= count; ++step) {
    const ChordDiagramInstrument candidate = kChordDiagramInstruments[static_cast<size_t>((from + step) % count)];
    if (enabled.contains(candidate)) return candidate;
  }
  return current;
}

std::optional<std::vector<int>> bassTuningFor(ChordDiagramInstrument instrument) {
  switch (instrument) {
    // E, A, D, G. The five-string bass adds a low B (11) in front, and the six-string one also a
    // high C (0) at the end.
    case ChordDiagramInstrument::bass4: return std::vector<int>{4, 9, 2, 7};
    case ChordDiagramInstrument::bass5: return std::vector<int>{11, 4, 9, 2, 7};
    case ChordDiagramInstrument::bass6: return std::vector<int>{11, 4, 9, 2, 7, 0};
    default: return std::nullopt;
  }
}

std::optional<QString> bassTuningNameFor(ChordDiagramInstrument instrument) {
  const std::optional<std::vector<int>> tuning = bassTuningFor(instrument);
  if (!tuning) return std::nullopt;
  return spellTuning(*tuning);
}

std::optional<QString> chordDiagramInstrumentTuningLabel(ChordDiagramInstrument instrument) {
  switch (instrument) {
    case ChordDiagramInstrument::guitar: return QStringLiteral("EADGBe");
    case ChordDiagramInstrument::piano: return std::nullopt;
    case ChordDiagramInstrument::ukulele: return kUkuleleTuningLabel;
    case ChordDiagramInstrument::ukuleleBaritone: return kUkuleleBaritoneTuningLabel;
    // The three basses land here; an instrument with no bass tuning would get no label.
    default: return bassTuningNameFor(instrument);
  }
}

}  // namespace qv
