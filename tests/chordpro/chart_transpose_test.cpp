/*
 * Checks transposition of whole charts, mostly by parsing a text, moving it and comparing what the
 * writer gives back. transpose() shifts chords and keys and leaves each chord its own sharp or
 * flat preference, while transposeInKey() picks the spelling from the key the player reads behind
 * the capo. Other tests cover sharing of untouched nodes, returning the very same song when
 * nothing changes, and grid rows, whose raw text must be edited in place so that the spacing
 * survives.
 */
#include "chordpro/chordpro_parser.h"
#include "chordpro/chordpro_writer.h"
#include "chordpro/test_print.h"

#include <gtest/gtest.h>
#include <climits>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The expected texts also include the writer's own changes, such as {sot} written out as
// {start_of_tab} and a final newline after a lyric line.
QString transposed(const QString& chart, int semitones) {
  return parseChordPro(chart)->transpose(semitones)->toChordPro();
}

QString inKey(const QString& chart, int semitones, int capo, std::optional<QString> key = std::nullopt) {
  return parseChordPro(chart)->transposeInKey(semitones, capo, key)->toChordPro();
}

// Skips a grid section whose first line did not parse as a row, and throws if none is left, so
// callers can use the result without a null check.
std::shared_ptr<const GridLine> firstRow(const ChordProSongPtr& song) {
  for (const auto& section : song->sections()) {
    if (section->kind() != SectionKind::grid) continue;
    if (auto row = std::dynamic_pointer_cast<const GridLine>(section->lines().at(0))) return row;
  }
  throw std::logic_error("no grid row");
}

}  // namespace

TEST(ChartTranspose, MovesChordsAndKeyDirectivesOnly) {
  struct Case {
    QString in;
    int semitones;
    QString out;
  } cases[] = {
      {u"[Bb]"_s, 2, u"[C]\n"_s},
      {u"{key: G}"_s, 2, u"{key: A}\n"_s},
      {u"{key: Eb}"_s, 2, u"{key: F}\n"_s},
      {u"{key: x}\n{key: }\n{key}\n{title: G}"_s, 2, u"{key: x}\n{key: }\n{key}\n{title: G}\n"_s},
      {u"{sot}\n[G]e|--\n{eot}"_s, 2, u"{start_of_tab}\n[G]e|--\n{end_of_tab}\n"_s},
      {u"{c: [G] riff}\n[Intro]"_s, 2, u"{comment: [G] riff}\n{comment: Intro}\n"_s},
      {u"[N.C.]a [x]b [am]c [G]d"_s, 3, u"[N.C.]a [x]b [am]c [A#]d\n"_s},
      {u"[C]"_s, INT_MAX, u"[G]\n"_s},
      {u"[C]"_s, INT_MIN, u"[E]\n"_s},
  };
  // Shifts count modulo 12, also at the limits of int: INT_MAX leaves 7, which takes C to G, and
  // INT_MIN is equivalent to 4, which takes C to E.
  for (const auto& c : cases) EXPECT_EQ(transposed(c.in, c.semitones), c.out) << c.in.toStdString();

  const auto song = parseChordPro(u"{title: X}\n{sot}\ne|--\n{eot}\n\n[G]la"_s);
  const auto moved = song->transpose(1);
  EXPECT_NE(moved, song);
  EXPECT_EQ(moved->items()[0], song->items()[0]);  // untouched directives are shared
  // The tab section comes first here, and its line is the same object in both songs. Only nodes
  // that change need a new copy.
  EXPECT_EQ(moved->sections()[0]->lines()[0], song->sections()[0]->lines()[0]);
  EXPECT_TRUE(moved->hasChords());
}

// The reading key is the chart's key moved by the semitones and lowered by the capo. G up 1 is Ab,
// a flat key, so D becomes Eb rather than D#. The capo affects only the spelling: C with capo 2
// reads as Bb, so A# is written Bb while C stays C.
TEST(ChartTransposeInKey, SpellsForTheKeyThePlayerReads) {
  struct Case {
    QString in;
    int semitones;
    int capo;
    std::optional<QString> key;
    QString out;
  } cases[] = {
      {u"{key: G}\n[G]la [D]x"_s, 1, 0, std::nullopt, u"{key: Ab}\n[Ab]la [Eb]x\n"_s},
      {u"{key: C}\n[A#]x [C]y"_s, 0, 2, std::nullopt, u"{key: C}\n[Bb]x [C]y\n"_s},
      {u"[Am]x [E]y [D#]z"_s, 3, 0, std::nullopt, u"[Cm]x [G]y [Gb]z\n"_s},
      // A blank key falls back to the chart's G; read a fret lower it is F#.
      {u"{key: G}\n[A#]x"_s, 0, 1, u"  "_s, u"{key: G}\n[A#]x\n"_s},
      // The given key wins over the chart's: B read a fret lower is Bb.
      {u"{key: G}\n[A#]x"_s, 0, 1, u"B"_s, u"{key: G}\n[Bb]x\n"_s},
      // No usable key: inferred from the first chord with a root (Db, +2 gives Eb).
      {u"{key: x}\n[N.C.]a [Db]b [C#]c"_s, 2, 0, std::nullopt, u"{key: x}\n[N.C.]a [Eb]b [Eb]c\n"_s},
      // The inferred Bb lands on C, which has no preference: each chord keeps its own.
      {u"[Bb]a [C#]b [Db]c"_s, 2, 0, std::nullopt, u"[C]a [D#]b [Eb]c\n"_s},
      {u"[N.C.]a [x]b"_s, 2, 0, std::nullopt, u"[N.C.]a [x]b\n"_s},
      {u"{key: Am}\n{key}\n[Am]x"_s, 5, 0, std::nullopt, u"{key: Dm}\n{key}\n[Dm]x\n"_s},
      {u"{capo: 2}\n[G]x [Cmaj7]y"_s, 0, 0, std::nullopt, u"{capo: 2}\n[G]x [Cmaj7]y\n"_s},
      {u"[C]x"_s, INT_MIN, 0, std::nullopt, u"[E]x\n"_s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inKey(c.in, c.semitones, c.capo, c.key), c.out) << c.in.toStdString() << " / " << c.semitones;
  }
}

// The same pointer must come back when the shift is 0 and the capo matches the chart's. Both capos
// behave as if limited to 0..11: 99 matches 11, 40 matches 40, and -3 and -5 count as 0. Text that
// is no number, or a number too large to read, counts as 0 as well.
TEST(ChartTransposeInKey, NothingToMoveGivesTheSameSong) {
  struct Case {
    QString chart;
    int capo;
  } cases[] = {
      {u"{key: C}\n{capo: 2}\n[A#]x [C]y"_s, 2},
      {u"{key: C}\n{capo: 99}\n[A#]x"_s, 11},
      {u"{capo: -3}\n[A#]x"_s, 0},
      {u"{capo: x}\n[A#]x"_s, -5},
      {u"{capo: 99999999999999999999}\n[A#]x"_s, 0},
      {u"{capo: 3}\n[A#]x"_s, 3},
      {u"{capo: 40}\n[A#]x"_s, 40},
      {u"{meta: capo 4}\n[A#]x"_s, 4},
  };
  for (const auto& c : cases) {
    const auto song = parseChordPro(c.chart);
    EXPECT_EQ(song->transposeInKey(0, c.capo, std::nullopt), song) << c.chart.toStdString();
  }
  const auto song = parseChordPro(u"{capo: 2}\n[A#]x"_s);
  // A different capo can change the spelling, and 12 semitones is a real request even though it
  // lands on the same pitches. Both therefore build a new song.
  EXPECT_NE(song->transposeInKey(0, 3, std::nullopt), song);
  EXPECT_NE(song->transposeInKey(12, 2, std::nullopt), song);
}

TEST(ChartTransposeGrid, CellsRespelledInPlaceSpacingKept) {
  const QString chart = u"{key: G}\n{sog}\n| G . | C . |\n{eog}"_s;
  const auto song = parseChordPro(chart);
  const auto original = firstRow(song);

  const auto row = firstRow(song->transposeInKey(1, 0, std::nullopt));
  EXPECT_EQ(row->raw(), u"| Ab . | Db . |"_s);
  std::vector<qsizetype> offsets;
  for (const auto& token : row->tokens()) offsets.push_back(token->offset());
  // Ab is one character longer than G, so what follows moves by one and the first dot goes from 4
  // to 5. Db adds another, which takes the closing bar from 12 to 14.
  EXPECT_EQ(offsets, (std::vector<qsizetype>{0, 2, 5, 7, 9, 12, 14}));
  EXPECT_EQ(row->tokens()[1]->chord()->text(), u"Ab"_s);
  EXPECT_EQ(row->tokens()[1]->text(), u"Ab"_s);
  EXPECT_FALSE(row->tokens()[2]->chord());
  EXPECT_TRUE(row->tokens()[3]->isBar());
  EXPECT_EQ(row->cellCount(), original->cellCount());
  EXPECT_EQ(row->ending(), u"\n"_s);
  ASSERT_EQ(row->catalogue().size(), original->catalogue().size());
  for (size_t i = 0; i < row->catalogue().size(); ++i) {
    // Unlike tokens(), the catalogue keeps the offsets of the original row, even for an entry
    // whose text has changed.
    EXPECT_EQ(row->catalogue()[i]->offset(), original->catalogue()[i]->offset());
  }
  EXPECT_EQ(row->catalogue()[1]->text(), u"Ab"_s);
  // Segment 0 belongs to the opening bar, so the first chord is in segment 1.
  EXPECT_EQ(row->segments()[1].chord, Chord::parse(u"Ab"_s));

  // Without a key to spell for, G moves by its own sharp preference and becomes G#, where
  // transposeInKey() gave Ab.
  EXPECT_EQ(firstRow(song->transpose(1))->raw(), u"| G# . | C# . |"_s);
  EXPECT_EQ(song->transpose(1)->toChordPro(), u"{key: G#}\n{sog}\n| G# . | C# . |\n{eog}"_s);

  // By 0 semitones rows stay as written while lyric lines are re-spelled.
  const auto capoOnly = parseChordPro(u"{key: C}\n{sog}\n| A# . |\n{eog}\n[A#]x"_s)->transposeInKey(0, 2, std::nullopt);
  EXPECT_EQ(capoOnly->toChordPro(), u"{key: C}\n{sog}\n| A# . |\n{eog}\n[Bb]x\n"_s);
}

TEST(ChartTransposeGrid, FallenBackGridLosesItsBodyOnlyWhenChordsMove) {
  const QString chart = u"{sog}\n[G]play softly\n{eog}\n"_s;
  // This body is no grid row, so its chord sits in an ordinary text line. Once the chord moves the
  // raw body is out of date, and the text is written from the lines between the original {sog} and
  // {eog}.
  EXPECT_EQ(transposed(chart, 2), u"{sog}\n[A]play softly\n{eog}\n"_s);
  const auto song = parseChordPro(chart);
  const auto same = song->transpose(0);
  // A shift of 0 must keep the raw body, which lets the chart be written back exactly as it came.
  EXPECT_EQ(same->sections()[0]->rawGridBody(), u"[G]play softly\n"_s);
  EXPECT_EQ(same->toChordPro(), chart);
  EXPECT_TRUE(linesEqual(same->sections()[0]->lines(), song->sections()[0]->lines()));
}
