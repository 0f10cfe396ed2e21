// The instrument table, the stored form of the enabled set, the cycling
// order and the tuning texts.
#include "ui/chord_help/chord_diagram_instrument.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using I = ChordDiagramInstrument;

// The enum's value doubles as the index into kChordDiagramInstruments, so the two orders have to
// move together. The ids are separate from the shown names: "baritone_ukulele" goes with "Baritone
// uke", and it is the ids that the stored set is written in.
TEST(ChordDiagramInstrument, TableOfIndexesNamesAndIds) {
  struct Row {
    I instrument;
    int index;
    const char* name;
    const char* id;
  };
  const std::vector<Row> rows = {
      {I::guitar, 0, "Guitar", "guitar"},
      {I::piano, 1, "Piano", "piano"},
      {I::bass4, 2, "4-string bass", "bass4"},
      {I::bass5, 3, "5-string bass", "bass5"},
      {I::bass6, 4, "6-string bass", "bass6"},
      {I::ukulele, 5, "Ukulele", "ukulele"},
      {I::ukuleleBaritone, 6, "Baritone uke", "baritone_ukulele"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(static_cast<int>(row.instrument), row.index);
    EXPECT_EQ(kChordDiagramInstruments[static_cast<size_t>(row.index)], row.instrument);
    EXPECT_EQ(chordDiagramInstrumentName(row.instrument), row.name);
    EXPECT_EQ(chordDiagramInstrumentId(row.instrument), row.id);
  }
}

// Reading splits the text at commas and drops pieces that are not exactly an id. "guitar, piano"
// yields "guitar" and " piano" with its space, so only the guitar is left. When no piece is known,
// as with "foo", the fallback set stands in.
TEST(ChordDiagramInstrument, StoredSetReadsBackAndWritesInTheFixedOrder) {
  const ChordDiagramInstrumentSet fallback{I::guitar, I::piano, I::bass4};
  struct Case {
    std::optional<QString> stored;
    ChordDiagramInstrumentSet expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, fallback},
      {QString(""), fallback},
      {QString("foo"), fallback},
      {QString(",,"), fallback},
      {QString("guitar, piano"), {I::guitar}},  // pieces are not trimmed
      {QString("Guitar,piano"), {I::piano}},    // ids are case-sensitive
      {QString("bass5,guitar"), {I::guitar, I::bass5}},
      {QString("baritone_ukulele,ukulele,bass6"), {I::bass6, I::ukulele, I::ukuleleBaritone}},
  };
  for (const Case& c : cases) {
    // The streamed text names the stored form of the failing row, since the rows share one
    // assertion.
    EXPECT_EQ(parseChordDiagramInstrumentsEnabled(c.stored), c.expected) << c.stored.value_or("<none>").toStdString();
  }
  // Reading and writing back sorts the ids into the table's order, whatever order they were stored
  // in.
  EXPECT_EQ(serializeChordDiagramInstrumentsEnabled(parseChordDiagramInstrumentsEnabled(QString("bass5,guitar"))),
            "guitar,bass5");
  EXPECT_EQ(serializeChordDiagramInstrumentsEnabled(defaultChordDiagramInstruments()), "guitar,piano,bass4");
  EXPECT_EQ(serializeChordDiagramInstrumentsEnabled({}), "");
  // The set forgets the order it was built in: indexes 5, 0 and 4 come out as 0, 4, 5.
  const std::vector<I> order = ChordDiagramInstrumentSet{I::ukulele, I::guitar, I::bass6}.toList();
  EXPECT_EQ(order, (std::vector<I>{I::guitar, I::bass6, I::ukulele}));
}

// The search starts just after the given instrument in the table, skips those not enabled and
// wraps at the end. From piano, 1, with guitar and ukulele enabled it passes 2, 3 and 4 and stops
// at 5; from the last, 6, it wraps to 0.
TEST(ChordDiagramInstrument, NextWalksTheFixedOrderCyclically) {
  EXPECT_EQ(nextEnabledChordDiagramInstrument(I::bass6, {I::guitar, I::bass6}), I::guitar);
  // With one instrument enabled the walk comes all the way round to it again.
  EXPECT_EQ(nextEnabledChordDiagramInstrument(I::bass6, {I::bass6}), I::bass6);
  EXPECT_EQ(nextEnabledChordDiagramInstrument(I::ukuleleBaritone, {I::guitar, I::piano}), I::guitar);
  EXPECT_EQ(nextEnabledChordDiagramInstrument(I::guitar, {I::guitar, I::piano}), I::piano);
  EXPECT_EQ(nextEnabledChordDiagramInstrument(I::piano, {I::guitar, I::ukulele}), I::ukulele);
  // With nothing enabled the given instrument comes back unchanged, so a caller always gets a
  // usable value.
  EXPECT_EQ(nextEnabledChordDiagramInstrument(I::bass5, {}), I::bass5);
  // An instrument outside the set moves on into it.
  EXPECT_EQ(nextEnabledChordDiagramInstrument(I::piano, {I::guitar}), I::guitar);
}

TEST(ChordDiagramInstrument, TuningTexts) {
  EXPECT_EQ(chordDiagramInstrumentTuningLabel(I::guitar), "EADGBe");
  EXPECT_EQ(chordDiagramInstrumentTuningLabel(I::piano), std::nullopt);
  EXPECT_EQ(chordDiagramInstrumentTuningLabel(I::bass4), "EADG");
  EXPECT_EQ(chordDiagramInstrumentTuningLabel(I::bass5), "BEADG");
  EXPECT_EQ(chordDiagramInstrumentTuningLabel(I::bass6), "BEADGC");
  EXPECT_EQ(chordDiagramInstrumentTuningLabel(I::ukulele), "GCEA");
  EXPECT_EQ(chordDiagramInstrumentTuningLabel(I::ukuleleBaritone), "DGBE");
  EXPECT_EQ(kUkuleleLegendLabel, "GCEA - Ukulele");
  EXPECT_EQ(kUkuleleBaritoneLegendLabel, "DGBE - Baritone Uke");
  // The numbers are pitch classes counted in semitones from C = 0, in the order of the label: B
  // 11, E 4, A 9, D 2, G 7. The six-string bass adds its C as 0 at the end.
  EXPECT_EQ(bassTuningFor(I::bass5), (std::vector<int>{11, 4, 9, 2, 7}));
  EXPECT_EQ(bassTuningFor(I::bass6), (std::vector<int>{11, 4, 9, 2, 7, 0}));
  // The tuning lookups for basses answer only for basses; the other four get no value rather than
  // an empty list.
  for (I other : {I::guitar, I::piano, I::ukulele, I::ukuleleBaritone}) {
    EXPECT_EQ(bassTuningFor(other), std::nullopt);
    EXPECT_EQ(bassTuningNameFor(other), std::nullopt);
  }
}

}  // namespace
}  // namespace qv::test
