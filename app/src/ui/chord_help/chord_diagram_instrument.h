#pragma once

// The seven instruments of the chord help, in their one fixed order (the
// order of every menu, list and stored set), with their names, stored ids,
// tuning texts and the stored form of the enabled set.
//
// Pure values and functions; any thread.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

enum class ChordDiagramInstrument : std::uint8_t { guitar, piano, bass4, bass5, bass6, ukulele, ukuleleBaritone };

// Every instrument in the fixed order.
inline constexpr std::array<ChordDiagramInstrument, 7> kChordDiagramInstruments = {
    ChordDiagramInstrument::guitar,         ChordDiagramInstrument::piano, ChordDiagramInstrument::bass4,
    ChordDiagramInstrument::bass5,          ChordDiagramInstrument::bass6, ChordDiagramInstrument::ukulele,
    ChordDiagramInstrument::ukuleleBaritone};

// The display name of labels, menus and accessible texts ("Baritone uke").
QString chordDiagramInstrumentName(ChordDiagramInstrument instrument);
// The id of the stored set ("baritone_ukulele").
QString chordDiagramInstrumentId(ChordDiagramInstrument instrument);

// A set of instruments that always iterates in the fixed order.
class ChordDiagramInstrumentSet {
 public:
  ChordDiagramInstrumentSet() = default;
  ChordDiagramInstrumentSet(std::initializer_list<ChordDiagramInstrument> instruments);

  bool contains(ChordDiagramInstrument instrument) const;
  void insert(ChordDiagramInstrument instrument);
  void remove(ChordDiagramInstrument instrument);
  int size() const;
  bool isEmpty() const { return bits_ == 0; }
  // The members in the fixed order.
  std::vector<ChordDiagramInstrument> toList() const;

  bool operator==(const ChordDiagramInstrumentSet&) const = default;

 private:
  std::uint8_t bits_ = 0;
};

// {guitar, piano, bass4}.
const ChordDiagramInstrumentSet& defaultChordDiagramInstruments();

// The stored text read back: the instruments whose ids are among the pieces
// between commas (untrimmed, case-sensitive); the default set for absent or
// empty text and for text naming no known id.
ChordDiagramInstrumentSet parseChordDiagramInstrumentsEnabled(const std::optional<QString>& stored);
// The ids of the set in the fixed order joined by ","; "" for the empty set.
QString serializeChordDiagramInstrumentsEnabled(const ChordDiagramInstrumentSet& enabled);

// The first member met walking the fixed order cyclically from the one after
// `current`, `current` itself last; `current` when the set is empty.
ChordDiagramInstrument nextEnabledChordDiagramInstrument(ChordDiagramInstrument current,
                                                         const ChordDiagramInstrumentSet& enabled);

// The open strings of a bass, pitch classes lowest first (bass4 4, 9, 2, 7;
// bass5 11, 4, 9, 2, 7; bass6 11, 4, 9, 2, 7, 0); none for the others.
std::optional<std::vector<int>> bassTuningFor(ChordDiagramInstrument instrument);
// That tuning spelled ("EADG"); none for the others.
std::optional<QString> bassTuningNameFor(ChordDiagramInstrument instrument);

// "GCEA" and "DGBE", spelled from the open strings.
extern const QString kUkuleleTuningLabel;
extern const QString kUkuleleBaritoneTuningLabel;
// The legend captions: "GCEA - Ukulele" and "DGBE - Baritone Uke".
extern const QString kUkuleleLegendLabel;
extern const QString kUkuleleBaritoneLegendLabel;

// The tuning text shown beside the name: "EADGBe", the bass or ukulele
// spelling; none for the piano.
std::optional<QString> chordDiagramInstrumentTuningLabel(ChordDiagramInstrument instrument);

}  // namespace qv
