/*
 * Checks how a parsed chart becomes the ordered rows of a printed sheet. Chart text goes through
 * the parser and the row builder, whose options hide chords or comments, put chords inline, shift
 * shapes or set spacing; the rows are then compared as short strings or by their height at 12
 * points. Two tests at the end cover the plain text form of rows and the width a grid needs.
 */
#include "print/chart_sheet_rows.h"

#include "chordpro/chordpro_parser.h"
#include "print/chart_sheet_layout.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

std::vector<ChartSheetItem> rowsOf(const QString& chart, ChartSheetRowOptions options = {}) {
  return buildChartSheetRows(parseChordPro(chart), options);
}

// "kind:text" per row, and the chord line of pairs after a "|".
QStringList shapesOf(const std::vector<ChartSheetItem>& rows) {
  QStringList out;
  for (const auto& row : rows) {
    QString shape;
    switch (row.kind) {
      case ChartSheetKind::blank: shape = u"blank"_s; break;
      case ChartSheetKind::tab: shape = u"tab:"_s + row.text; break;
      case ChartSheetKind::comment: shape = u"comment:"_s + row.text; break;
      case ChartSheetKind::label: shape = u"label:"_s + row.text; break;
      // An unset chord line leaves out the bar, so a plain lyric row reads differently from one
      // whose chord line is set but empty.
      case ChartSheetKind::pair: shape = u"pair:"_s + row.text + (row.chords ? u"|"_s + *row.chords : QString()); break;
      case ChartSheetKind::grid: shape = u"grid:"_s + row.text; break;
    }
    out << shape;
  }
  return out;
}

}  // namespace

TEST(ChartSheetRows, LabelsComeFromTheSectionOrItsKind) {
  EXPECT_TRUE(rowsOf(u"{title: X}\n{key: G}\n"_s).empty());
  // Without a label of its own a section takes its kind, with underscores turned to blanks. Either
  // form is upper-cased, and the en dash is replaced by a plain hyphen.
  struct Case {
    QString chart;
    QString label;
  } cases[] = {
      {u"{start_of_verse}\nla\n{end_of_verse}"_s, u"VERSE"_s},
      {u"{start_of_chorus: Chorus 2}\nla\n{end_of_chorus}"_s, u"CHORUS 2"_s},
      {u"{start_of_guitar_solo}\nla\n{end_of_guitar_solo}"_s, u"GUITAR SOLO"_s},
      {u"{start_of_bridge: Brücke – Teil}\nla\n{end_of_bridge}"_s, u"BRÜCKE - TEIL"_s},
  };
  for (const auto& c : cases) {
    const auto rows = rowsOf(c.chart);
    ASSERT_FALSE(rows.empty()) << c.chart.toStdString();
    EXPECT_EQ(rows[0].kind, ChartSheetKind::label);
    EXPECT_EQ(rows[0].text, c.label);
  }
}

TEST(ChartSheetRows, OnlyALabelBeforeAnyRowIsFirstAndEdgeBlanksAreTrimmed) {
  const auto leading = rowsOf(u"{start_of_verse}\nla\n{end_of_verse}"_s);
  ASSERT_TRUE(leading[0].first);
  EXPECT_NEAR(leading[0].height(12), 14.44, 1e-9);

  const auto afterTitle = rowsOf(u"{title: X}\n\n{start_of_verse}\nla\n{end_of_verse}\n\n"_s);
  EXPECT_EQ(shapesOf(afterTitle), (QStringList{u"label:VERSE"_s, u"pair:la"_s}));
  // The blank line is trimmed from the output but still counts as a row before the label, so first
  // is false and the height gains 7 points: 14.44 + 7 = 21.44.
  EXPECT_FALSE(afterTitle[0].first);
  EXPECT_NEAR(afterTitle[0].height(12), 21.44, 1e-9);

  const auto between =
      rowsOf(u"\none\n{start_of_chorus}\ntwo\n{end_of_chorus}\n\n{start_of_verse}\nthree\n{end_of_verse}\n"_s);
  EXPECT_EQ(shapesOf(between), (QStringList{u"pair:one"_s, u"label:CHORUS"_s, u"pair:two"_s, u"blank"_s,
                                            u"label:VERSE"_s, u"pair:three"_s}));
}

TEST(ChartSheetRows, ChordsAboveStartAtTheirLyricColumnAndNeverTouch) {
  // In the third case both chords belong to lyric column 0. G moves to column 2, which leaves one
  // blank after C.
  struct Case {
    QString line;
    QString chords;
    QString lyrics;
  } cases[] = {
      {u"[C]Hello [G]world"_s, u"C     G"_s, u"Hello world"_s},
      {u"[Am]  [G]x"_s, u"Am   G"_s, u"  x"_s},
      {u"[C][G]word"_s, u"C G"_s, u"word"_s},
      {u"Oh [C]yes"_s, u"   C"_s, u"Oh yes"_s},
  };
  for (const auto& c : cases) {
    const auto rows = rowsOf(c.line);
    ASSERT_EQ(rows.size(), 1u) << c.line.toStdString();
    EXPECT_EQ(rows[0].chords, c.chords) << c.line.toStdString();
    EXPECT_EQ(rows[0].text, c.lyrics) << c.line.toStdString();
  }
  const auto inlineRows = rowsOf(u"[C]Hello [G]world"_s, {.inlineChords = true});
  EXPECT_EQ(inlineRows[0].text, u"[C]Hello [G]world"_s);
  // The mask is as long as the text and blank wherever the lyric stands, so a column means the
  // same in both.
  EXPECT_EQ(inlineRows[0].chords, u"[C]      [G]     "_s);
  EXPECT_TRUE(inlineRows[0].isInline);
}

TEST(ChartSheetRows, HiddenChordsAndCommentsLeaveSummariesLyricsAndLabels) {
  // The two chord lines are counted across the blank line between them and collapse into one
  // summary, and no blank row is left.
  const auto chordsHidden = rowsOf(u"[G] [C]\n\n[D] [G]\n[C]Hello [G]world"_s, {.showChords = false});
  EXPECT_EQ(shapesOf(chordsHidden), (QStringList{u"pair:2 lines of chords"_s, u"pair:Hello world"_s}));
  EXPECT_TRUE(chordsHidden[0].summary);
  EXPECT_NEAR(chordsHidden[0].height(12), 8.352, 1e-9);

  // The verse holds nothing but a hidden comment and still keeps its label.
  const auto commentsHidden =
      rowsOf(u"{start_of_verse}\n{comment: Slowly}\n{end_of_verse}\n{comment: Loud}\nla"_s, {.showComments = false});
  EXPECT_EQ(shapesOf(commentsHidden), (QStringList{u"label:VERSE"_s, u"pair:la"_s}));
}

TEST(ChartSheetRows, EveryKindHasItsHeightAtCompactAndDoubleSpacing) {
  const QString chart =
      u"\n{start_of_verse}\nx\n\n{end_of_verse}\n{start_of_tab}\ne|--|\n{end_of_tab}\n{comment: plain}\n"
      "{comment_box: box}\nlyrics only\n[C]above\n[C] [G]\n{start_of_grid}\n| G . |\n{end_of_grid}\n"_s;
  // Double spacing doubles the whole height except for labels, where 4 points stay fixed: 17.44 x
  // 2 + 4 = 38.88. Chords over lyrics count as two lines, 2 x 13.92 = 27.84, and chords or lyrics
  // alone as one.
  struct Expected {
    QString shape;
    double compact;
    double doubled;
  } expected[] = {
      // The blank line before it counts: this label is not the first row.
      {u"label:VERSE"_s, 21.44, 38.88}, {u"pair:x"_s, 13.92, 27.84},           {u"blank"_s, 7.2, 14.4},
      {u"label:TAB"_s, 21.44, 38.88},   {u"tab:e|--|"_s, 13.92, 27.84},        {u"comment:plain"_s, 13.92, 27.84},
      {u"comment:box"_s, 18, 36},       {u"pair:lyrics only"_s, 13.92, 27.84}, {u"pair:above|C"_s, 27.84, 55.68},
      {u"pair:|C G"_s, 13.92, 27.84},   {u"label:GRID"_s, 21.44, 38.88},       {u"grid:| G . |"_s, 22.8, 45.6},
  };
  const auto compact = rowsOf(chart);
  const auto doubled = rowsOf(chart, {.lineSpacing = PrintLineSpacing::doubleSpaced});
  ASSERT_EQ(shapesOf(compact).size(), std::size(expected)) << shapesOf(compact).join(u"; ").toStdString();
  EXPECT_EQ(shapesOf(compact), shapesOf(doubled));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(shapesOf(compact)[qsizetype(i)], expected[i].shape);
    EXPECT_NEAR(compact[i].height(12), expected[i].compact, 1e-9) << expected[i].shape.toStdString();
    EXPECT_NEAR(doubled[i].height(12), expected[i].doubled, 1e-9) << expected[i].shape.toStdString();
  }
  const auto inlinePair = rowsOf(u"[C]above"_s, {.inlineChords = true});
  EXPECT_NEAR(inlinePair[0].height(12), 13.92, 1e-9);
  EXPECT_NEAR(ChartSheetItem::pair(std::nullopt, u"x"_s, false, false, true)
                  .withSpacing(PrintLineSpacing::doubleSpaced)
                  .height(12),
              16.704, 1e-9);
}

TEST(ChartSheetRows, AShapeShiftMovesEveryFormButOnlyAboveKeepsTheWrittenSpelling) {
  const QString chart = u"[A]la\n[A] [A]\n{start_of_grid}\n| A . |\n{end_of_grid}\n[Cb]la\n[Cb] [Cb]\n"_s;
  // Collects the chords in row order: one entry per chord token of a grid, one per pair, with
  // padding collapsed so that only the spelling is compared. Labels add nothing, which fixes the
  // indices used below.
  const auto shifted = [&](bool inlineChords, int shift) {
    QStringList chords;
    for (const auto& row : rowsOf(chart, {.shapeShift = shift, .inlineChords = inlineChords})) {
      if (row.kind == ChartSheetKind::grid) {
        for (const auto& token : row.grid->tokens()) {
          if (token->chord()) chords << row.gridText(*token);
        }
      } else if (row.isPair()) {
        chords << row.chords.value_or(QString()).simplified();
      }
    }
    return chords;
  };
  // A shift of 2 lowers a chord by two semitones, A to G. The slices stop before the Cb rows.
  EXPECT_EQ(shifted(false, 2).mid(0, 3), (QStringList{u"G"_s, u"G G"_s, u"G"_s}));
  EXPECT_EQ(shifted(true, 2).mid(0, 2), (QStringList{u"[G]"_s, u"[G] [G]"_s}));
  // Cb is re-spelled by the shape even without a shift, except above the lyrics.
  EXPECT_EQ(shifted(false, 0), (QStringList{u"A"_s, u"A A"_s, u"A"_s, u"Cb"_s, u"B B"_s}));
  // Entry 3 is the Cb lyric line, after the two A rows and the grid chord.
  EXPECT_EQ(shifted(true, 0).at(3), u"[B]"_s);
}

TEST(ChartSheetRows, TheTextFormWritesEachRowAsItPrints) {
  const auto rows = std::vector<ChartSheetItem>{
      ChartSheetItem::label(true, SectionKind::verse, u"VERSE"_s),
      ChartSheetItem::pair(u"C     G"_s, u"Hello world"_s),
      ChartSheetItem::pair(u"[C]  "_s, u"[C]la"_s, true),
      ChartSheetItem::pair(u"G C"_s, QString(), false, true),
      ChartSheetItem::pair(std::nullopt, u"2 lines of chords"_s, false, false, true),
      ChartSheetItem::blank(),
      ChartSheetItem::tab(u"e|--|"_s),
      ChartSheetItem::comment(u"Slowly"_s, CommentStyle::italic),
  };
  // Each row ends in a newline. An inline pair writes its text and not the mask, a pair with
  // chords alone gets no empty lyric line, and a blank row gives an empty line.
  EXPECT_EQ(chartSheetRowsText(rows),
            u"VERSE\nC     G\nHello world\n[C]la\nG C\n2 lines of chords\n\ne|--|\nSlowly\n"_s);
  const auto grid = rowsOf(u"{start_of_grid}\n| D . A . | Bm . G . |\n{end_of_grid}"_s, {.shapeShift = 2});
  ASSERT_EQ(grid.size(), 2u);
  EXPECT_EQ(chartSheetRowsText({grid[1]}), u"| D . A . | Bm . G . |\n"_s);
}

TEST(ChartSheetRows, AGridRowFitsByItsCellRasterWidth) {
  const auto grid = rowsOf(u"{start_of_grid}\n| D . A . | Bm . G . |\n{end_of_grid}"_s);
  const std::vector<ChartSheetItem> row{grid.at(1)};
  // The grid line has 22 characters but needs 26 columns, so a check by text length would accept
  // widths from 22 to 25, where the cells do not fit.
  EXPECT_FALSE(chartSheetRowsFit(row, 25));
  EXPECT_TRUE(chartSheetRowsFit(row, 26));
}
