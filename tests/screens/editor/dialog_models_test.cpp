/*
 * Tests the state behind the tempo and key dialogs without showing them: stepping, typing,
 * tapping, limits, labels and the value that is saved. A model is built from a start value and the
 * place it saves to, gets the calls a dialog would make, and is then asked for its text and
 * result. Taps read the time from a clock the test moves, so the tempo they give is exact.
 */
#include "chordpro/notation.h"
#include "screens/editor/key_dialog.h"
#include "screens/editor/tempo_dialog.h"
#include "screens/editor/tempo_field.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// A tap clock moved by hand, in microseconds.
struct ManualClock {
  // Shared with the function that clock() returns, so moving this clock also moves the time the
  // model reads, and the time outlives a temporary clock such as the default argument below.
  std::shared_ptr<qint64> now = std::make_shared<qint64>(1'000'000'000);
  TapTempo::MicrosecondClock clock() const {
    return [now = now] { return *now; };
  }
  void advanceMs(qint64 ms) const { *now += ms * 1000; }
};

TempoDialogModel tempoModel(std::optional<int> start, TempoSaveDestination mode = TempoSaveDestination::editor,
                            std::optional<int> songBpm = std::nullopt, QString time = u"4/4"_qs,
                            const ManualClock& clock = ManualClock()) {
  return TempoDialogModel(start, std::move(time), mode, songBpm, clock.clock());
}

// Without a start, the first step only puts in 120, whatever its direction and size: both -1 and 5
// end there. Until then save() gives nothing.
TEST(TempoDialogModel, WithoutAStartNothingSavesUntilThereIsAValue) {
  TempoDialogModel model = tempoModel(std::nullopt);
  EXPECT_FALSE(model.canSave());
  EXPECT_FALSE(model.save());
  model.stepBpm(-1);
  EXPECT_EQ(model.text(), u"120"_qs);
  EXPECT_TRUE(model.canSave());
  TempoDialogModel up = tempoModel(std::nullopt, TempoSaveDestination::song);
  up.stepBpm(5);
  EXPECT_EQ(up.save()->bpm, 120);
}

// Saved tempi lie between 20 and 300. Typed text stays as typed and is limited on saving: 999
// still reads 999 but saves 300. A step works from the typed value, so 140 and one up give 141.
TEST(TempoDialogModel, TypedAndSteppedTempiAreClamped) {
  struct Case {
    std::optional<int> start;
    QString typed;
    int step;
    int saved;
  };
  const Case cases[] = {
      {100, u"5"_qs, 0, 20},   {100, u"999"_qs, 0, 300}, {298, QString(), 5, 300},
      {22, QString(), -5, 20}, {100, u"140"_qs, 1, 141},
  };
  for (const Case& c : cases) {
    TempoDialogModel model = tempoModel(c.start);
    if (!c.typed.isEmpty()) {
      model.onTypedBpm(c.typed);
      EXPECT_EQ(model.text(), c.typed);
    }
    if (c.step != 0) model.stepBpm(c.step);
    ASSERT_TRUE(model.save());
    EXPECT_EQ(model.save()->bpm, c.saved) << c.typed.toStdString() << " " << c.step;
  }
}

// In the editor an empty field falls back to the start of 96. For a setlist it means following the
// song: 100 is saved with the last value true, or 120 if the song has no tempo.
TEST(TempoDialogModel, EachModeReadsAnEmptyFieldItsOwnWay) {
  TempoDialogModel editor = tempoModel(96);
  editor.onTypedBpm(QString());
  EXPECT_EQ(editor.save(), (TempoDialogResult{96, u"4/4"_qs, false}));

  TempoDialogModel setlist = tempoModel(110, TempoSaveDestination::setlist, 100);
  EXPECT_TRUE(setlist.overridden());
  setlist.onTypedBpm(QString());
  EXPECT_FALSE(setlist.overridden());
  EXPECT_EQ(setlist.save(), (TempoDialogResult{100, u"4/4"_qs, true}));

  TempoDialogModel noSongTempo = tempoModel(110, TempoSaveDestination::setlist, std::nullopt);
  noSongTempo.onTypedBpm(QString());
  EXPECT_EQ(noSongTempo.save(), (TempoDialogResult{120, u"4/4"_qs, true}));

  TempoDialogModel reset = tempoModel(110, TempoSaveDestination::setlist, 100);
  reset.resetTempo();
  EXPECT_EQ(reset.text(), u"100"_qs);
  EXPECT_TRUE(reset.followsSong());

  EXPECT_EQ(tempoModel(1).confirmLabel(), u"Save"_qs);
  EXPECT_EQ(tempoModel(1, TempoSaveDestination::song).confirmLabel(), u"Save to song"_qs);
  EXPECT_EQ(tempoModel(1, TempoSaveDestination::setlist).confirmLabel(), u"Save to setlist"_qs);
}

// The list has four entries, so one step back from 4/4 lands on 12/8. A start outside the list is
// added at its end, which gives 5/4 the index 4.
TEST(TempoDialogModel, TimeSignaturesWrapAndKeepAnUnusualStart) {
  TempoDialogModel common = tempoModel(120);
  common.changeTimeSignature(-1);
  EXPECT_EQ(common.timeSignature(), u"12/8"_qs);
  common.changeTimeSignature(1);
  EXPECT_EQ(common.timeSignature(), u"4/4"_qs);
  TempoDialogModel odd = tempoModel(120, TempoSaveDestination::editor, std::nullopt, u"5/4"_qs);
  EXPECT_EQ(odd.timeSignatures(), (QStringList{u"4/4"_qs, u"3/4"_qs, u"6/8"_qs, u"12/8"_qs, u"5/4"_qs}));
  EXPECT_EQ(odd.timeSignatureIndex(), 4);
}

TEST(TempoDialogModel, TheFirstTapOfASeriesChangesNothing) {
  ManualClock clock;
  TempoDialogModel model = tempoModel(100, TempoSaveDestination::editor, std::nullopt, u"4/4"_qs, clock);
  EXPECT_FALSE(model.onTap());
  EXPECT_EQ(model.text(), u"100"_qs);
  // Two taps 500 ms apart make 60000 / 500 = 120 beats a minute.
  clock.advanceMs(500);
  EXPECT_TRUE(model.onTap());
  EXPECT_EQ(model.text(), u"120"_qs);
  // A step starts a new series.
  model.stepBpm(1);
  // The tap comes only 500 ms after the last one, yet it counts as the first of a series because
  // of the step. The stepped 121 therefore stays.
  clock.advanceMs(500);
  EXPECT_FALSE(model.onTap());
  EXPECT_EQ(model.text(), u"121"_qs);
  // So does a pause of more than 2 s.
  clock.advanceMs(500);
  EXPECT_TRUE(model.onTap());
  clock.advanceMs(2100);
  EXPECT_FALSE(model.onTap());
  EXPECT_EQ(model.text(), u"120"_qs);
}

TEST(TempoField, SizesFollowTheirTable) {
  EXPECT_EQ(tempoFieldMetrics(TempoFieldSize::hero), (TempoFieldMetrics{30, 44, 148, 6, 8}));
  EXPECT_EQ(tempoFieldMetrics(TempoFieldSize::row), (TempoFieldMetrics{14, 30, 100, 4, 6}));
}

// A minor key stays minor through the steps, and the spelling depends on it: one up from C is Db,
// but from Cm it is C#m. Steps wrap, so one down from C is B. AM is read as Am, Am7 keeps only its
// root, and a missing or empty start gives C.
TEST(KeyDialogModel, StartsStepsAndReadsQualities) {
  struct Case {
    std::optional<QString> start;
    std::vector<int> steps;
    QString shown;
  };
  const Case cases[] = {
      {std::nullopt, {}, u"C"_qs}, {u"Bbm"_qs, {1}, u"Bm"_qs}, {u"Bbm"_qs, {1, 1}, u"Cm"_qs},
      {u"C"_qs, {-1}, u"B"_qs},    {u"AM"_qs, {}, u"Am"_qs},   {u"Am7"_qs, {}, u"A"_qs},
      {u"C"_qs, {1}, u"Db"_qs},    {u"Cm"_qs, {1}, u"C#m"_qs}, {u""_qs, {}, u"C"_qs},
  };
  for (const Case& c : cases) {
    KeyDialogModel model(c.start, {});
    for (int step : c.steps) model.step(step);
    EXPECT_EQ(model.keyText(), c.shown) << c.start.value_or(u"none"_qs).toStdString();
  }
}

// The move is told the shorter way round the twelve semitones. Six steps up are still "up 6",
// while the seventh reaches G, which is 7 - 12 = -5 and so "down 5".
TEST(KeyDialogModel, TransposingShowsTheMoveFromTheSourceKey) {
  KeyDialogModel fromC(u"C"_qs, {.chartView = true, .transposeFromKey = u"C"_qs});
  EXPECT_EQ(fromC.modeLine(ChordNotation::standard), u"The song's key"_qs);
  for (int i = 0; i < 6; ++i) fromC.step(1);
  EXPECT_EQ(fromC.keyText(), u"F#"_qs);
  EXPECT_EQ(fromC.modeLine(ChordNotation::standard), u"Chords move up 6, from C"_qs);
  fromC.step(1);
  EXPECT_EQ(fromC.keyText(), u"G"_qs);
  EXPECT_EQ(fromC.modeLine(ChordNotation::standard), u"Chords move down 5, from C"_qs);

  KeyDialogModel noChords(u"G"_qs, {.chartView = true, .hasChords = false, .transposeFromKey = u"G"_qs});
  noChords.step(2);
  EXPECT_EQ(noChords.modeLine(ChordNotation::standard), u"Up 2, from G"_qs);
  EXPECT_TRUE(noChords.hasSourceKey());

  // Only the display is German; the model keeps the standard B.
  KeyDialogModel german(u"B"_qs, {});
  EXPECT_EQ(displayKey(german.keyText(), ChordNotation::german), u"H"_qs);
  EXPECT_EQ(german.keyText(), u"B"_qs);

  EXPECT_EQ(KeyDialogModel(std::nullopt, {}).confirmLabel(), u"Save"_qs);
  EXPECT_EQ(KeyDialogModel(std::nullopt, {.chartView = true}).confirmLabel(), u"Save to song"_qs);
  // With both options set, the setlist decides the label.
  EXPECT_EQ(KeyDialogModel(std::nullopt, {.chartView = true, .saveToSetlist = true}).confirmLabel(),
            u"Save to setlist"_qs);
}

}  // namespace
}  // namespace qv
