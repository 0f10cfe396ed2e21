#include "chords/unique_chords.h"

#include "chordpro/chordpro_parser.h"
#include "chordpro/test_print.h"

#include <gtest/gtest.h>
#include <QStringList>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

QStringList textsOf(const std::vector<Chord>& chords) {
  QStringList out;
  for (const auto& chord : chords) out << chord.text();
  return out;
}

// A chart holding the chords, one lyric line each.
ChordProSongPtr chartWith(const QStringList& chords) {
  QString text;
  for (const auto& chord : chords) text += u"["_s + chord + u"]la\n"_s;
  return parseChordPro(text);
}

std::optional<QString> sounding(const std::optional<QString>& key, int capo, const QStringList& chords) {
  return soundingKeyForDisplay(*chartWith(chords), key, capo);
}

// The chart view's save: the stored chart transposed for display, then saved.
TransposeCapoSave save(const QString& stored, int declaredCapo, int capo, int transpose,
                       const std::optional<QString>& key, const std::optional<QString>& songKey, bool force = false) {
  const auto storedChart = parseChordPro(stored);
  const auto transposed = storedChart->transposeInKey(transpose, capo, key);
  return saveTransposeCapo(force, key, *transposed, capo, *storedChart, declaredCapo, songKey, transpose);
}

}  // namespace

TEST(UniqueDisplayedChords, DistinctByTextInOrderShiftedByCapoDifference) {
  const auto chart = chartWith({u"C"_s, u"G"_s, u"Am"_s, u"C"_s, u"G/B"_s});
  EXPECT_EQ(textsOf(uniqueDisplayedChords(*chart, 0, 0)), (QStringList{u"C"_s, u"G"_s, u"Am"_s, u"G/B"_s}));
  EXPECT_EQ(textsOf(uniqueDisplayedChords(*chart, 0, 2)), (QStringList{u"D"_s, u"A"_s, u"Bm"_s, u"A/C#"_s}));
  EXPECT_EQ(textsOf(uniqueDisplayedChords(*chart, 3, 1)), (QStringList{u"A#"_s, u"F"_s, u"Gm"_s, u"F/A"_s}));
  EXPECT_EQ(textsOf(uniqueDisplayedChords(*chartWith({u"Bb"_s}), 0, 2)), QStringList{u"C"_s});
  EXPECT_EQ(textsOf(uniqueDisplayedChords(*chartWith({u"C"_s, u" C"_s, u"N.C."_s, u"am"_s}), 0, 0)),
            QStringList{u"C"_s});
  const auto grid = parseChordPro(u"{sog}\n| G . | D |\n{eog}\n{sot}\n[E]\n{eot}\n{c: [F]}"_s);
  EXPECT_EQ(textsOf(uniqueDisplayedChords(*grid, 0, 0)), (QStringList{u"G"_s, u"D"_s}));
}

TEST(SoundingKeyForDisplay, ChordsDecideWhetherTheKeyNamesShapes) {
  struct Case {
    std::optional<QString> key;
    int capo;
    QStringList chords;
    std::optional<QString> sounding;
  } cases[] = {
      {u"G"_s, 2, {u"G"_s, u"C"_s, u"D"_s, u"Em"_s}, u"A"_s},
      {u"A"_s, 2, {u"G"_s, u"C"_s, u"D"_s}, u"A"_s},
      {u"Em"_s, 2, {u"Em"_s, u"Am"_s, u"B7"_s}, u"F#m"_s},
      {u"C"_s, 2, {u"C"_s, u"Bb"_s, u"B"_s}, u"D"_s},
      {u"C"_s, 2, {u"Bb"_s, u"C"_s, u"B"_s}, u"C"_s},
      {u"Am"_s, 3, {u"Am7"_s, u"Dmin"_s, u"E"_s}, u"Cm"_s},
      {u"C"_s, 2, {u"CM7"_s, u"F"_s}, u"D"_s},
      {u"Cm"_s, 2, {u"CM7"_s, u"Bbm"_s}, u"Cm"_s},
      {u"G"_s, 0, {u"G"_s, u"C"_s}, u"G"_s},
      {std::nullopt, 2, {u"G"_s}, std::nullopt},
      {u"x"_s, 2, {u"G"_s}, u"x"_s},
      {u"G"_s, 2, {}, u"G"_s},
      {u"G"_s, 2, {u"N.C."_s}, u"G"_s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sounding(c.key, c.capo, c.chords), c.sounding)
        << c.key.value_or(u"-"_s).toStdString() << " capo " << c.capo << " " << c.chords.join(u' ').toStdString();
  }
}

TEST(SaveTransposeCapo, CapoUnchangedKeyFollowsTheEffectiveKey) {
  EXPECT_EQ(save(u"{key: G}\n[G]la [C]x [D]y"_s, 0, 0, 2, u"G"_s, u"E"_s),
            (TransposeCapoSave{u"{key:A}\n[A]la [D]x [E]y\n"_s, u"A"_s}));
  EXPECT_EQ(save(u"[G]la"_s, 0, 0, 2, std::nullopt, u"E"_s), (TransposeCapoSave{u"[A]la\n"_s, std::nullopt}));
}

TEST(SaveTransposeCapo, CapoChangedKeyKeepsNamingWhatItNamed) {
  // The key named the shapes for capo 2: it now names the sounding chords.
  EXPECT_EQ(save(u"{capo: 2}\n{key: G}\n[G]la [C]x [D]y [Em]z"_s, 2, 0, 0, u"G"_s, u"G"_s),
            (TransposeCapoSave{u"{capo:0}\n{key: A}\n[A]la [D]x [E]y [F#m]z\n"_s, u"A"_s}));
  // The key named the sounding key: it stays, the shapes move down.
  EXPECT_EQ(save(u"{key: C}\n[C]la [G]x"_s, 0, 3, 0, u"C"_s, u"C"_s),
            (TransposeCapoSave{u"{key: C}\n[A]la [E]x\n"_s, u"C"_s}));
  EXPECT_EQ(save(u"{key: C}\n[C]la [G]x"_s, 0, 3, 0, u"C"_s, u"C"_s, true),
            (TransposeCapoSave{u"{key: C}\n{capo:3}\n[A]la [E]x\n"_s, u"C"_s}));
  // A blank song key is kept as given.
  EXPECT_EQ(save(u"{key: C}\n[C]la"_s, 0, 3, 0, u"C"_s, u" "_s).songKey, u" "_s);
}

TEST(SaveTransposeCapo, ExtraTransposedItemsHaveNoCounterpart) {
  const auto stored = parseChordPro(u"{key: G}\n[G]la"_s);
  const auto longer = parseChordPro(u"{key: G}\n[G]la\n{key: D}\n[D]x"_s);
  const auto saved = saveTransposeCapo(false, u"G"_s, *longer, 0, *stored, 2, std::nullopt, 0);
  EXPECT_EQ(saved.chartText, u"{key: A}\n[A]la\n{key: E}\n[E]x\n"_s);
}

TEST(CapoSaveKeyShift, TransposeWhenTheCapoStays) {
  const auto chart = chartWith({u"G"_s});
  EXPECT_EQ(capoSaveKeyShift(*chart, u"G"_s, 2, *chart, 2, 5), 5);
  EXPECT_EQ(capoSaveKeyShift(*chart, std::nullopt, 0, *chart, 2, 5), 5);
}
