/*
 * Checks how chart rows are cut into pieces that fit a width counted in UTF-16 units. Lyric pairs,
 * chord lines, tabs and comments each have their own cutting rules, and the third argument of the
 * wrap call picks text mode (true) or print mode (false). An optional fourth argument is the wider
 * measure for rows that span both columns. Most lyric and chord tests flatten the pieces with one
 * helper, so that chord line and text are compared together. The last test covers the splitting of
 * a chord line into runs.
 */
#include "print/chart_sheet_wrap.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Each piece as its chord line, "/" and its lyrics.
QStringList piecesOf(const std::vector<ChartSheetItem>& rows) {
  QStringList out;
  // A piece without a chord line shows as "-", which keeps it apart from one whose chord line is
  // empty.
  for (const auto& row : rows) out << row.chords.value_or(u"-"_s) + u'/' + row.text;
  return out;
}

}  // namespace

TEST(ChartSheetWrap, AWordIsCutHardButNeverThroughAChord) {
  const QString word(50, u'w');
  EXPECT_EQ(piecesOf(wrapChartSheetRows({ChartSheetItem::pair(std::nullopt, word)}, 40, false)),
            (QStringList{u"-/"_s + QString(40, u'w'), u"-/"_s + QString(10, u'w')}));
  // Am7 covers positions 39 to 41, so a cut at 40 would split it. The cut moves back to 38, and
  // the chord starts the second piece after one blank, still above the same letter: 38 + 12
  // letters make the 50.
  const auto withChord = ChartSheetItem::pair(QString(39, u' ') + u"Am7"_s, word);
  EXPECT_EQ(piecesOf(wrapChartSheetRows({withChord}, 40, false)),
            (QStringList{u"-/"_s + QString(38, u'w'), u" Am7/"_s + QString(12, u'w')}));
}

TEST(ChartSheetWrap, PrintModeDropsLeadingBlanksAndCutsInlineChordsBetweenChords) {
  // The cut uses up one of the two blanks. Print mode drops the other as well, while text mode
  // keeps it at the start of the second piece.
  const auto blanks = ChartSheetItem::pair(std::nullopt, u"aaaa  bb"_s);
  EXPECT_EQ(piecesOf(wrapChartSheetRows({blanks}, 5, false)), (QStringList{u"-/aaaa"_s, u"-/bb"_s}));
  EXPECT_EQ(piecesOf(wrapChartSheetRows({blanks}, 5, true)), (QStringList{u"-/aaaa"_s, u"-/ bb"_s}));

  const auto inlinePair = ChartSheetItem::pair(u"[Am7][G]    "_s, u"[Am7][G]word"_s, true);
  // "[Am7]" is five characters wide, yet in print mode it stays whole at width 3, because inline
  // chords are cut between brackets. Text mode keeps to the width and cuts through it.
  EXPECT_EQ(wrapChartSheetRows({inlinePair}, 3, false).at(0).text, u"[Am7]"_s);
  EXPECT_EQ(wrapChartSheetRows({inlinePair}, 3, true).at(0).text, u"[Am"_s);

  const auto chordsOnly =
      wrapChartSheetRows({ChartSheetItem::pair(u"G  Am7  D   C"_s, QString(), false, true)}, 6, false);
  // "G  Am7" fills the width of 6 exactly; the blanks after it fall away at the cut.
  EXPECT_EQ(piecesOf(chordsOnly), (QStringList{u"G  Am7/"_s, u"D   C/"_s}));
  for (const auto& piece : chordsOnly) EXPECT_TRUE(piece.chordsOnly);
}

TEST(ChartSheetWrap, ATabBlockWithOneWideLineSpansWholeOnlyInTwoColumns) {
  // One tab line of 30 is wider than the column of 20, so its short neighbours span with it. The
  // lyric row after them ends the block.
  const std::vector<ChartSheetItem> rows{ChartSheetItem::tab(u"e|---|"_s), ChartSheetItem::tab(QString(30, u'-')),
                                         ChartSheetItem::tab(u"B|---|"_s), ChartSheetItem::pair(std::nullopt, u"x"_s)};
  const auto two = wrapChartSheetRows(rows, 20, false, 25);
  ASSERT_EQ(two.size(), 5u);
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(two[i].spans) << i;
  // Spanning rows are cut at 25, not at 20, so the 30 dashes give 25 and 5.
  EXPECT_EQ(two[1].text.size(), 25);
  EXPECT_EQ(two[2].text.size(), 5);
  EXPECT_FALSE(two[4].spans);

  // Without the fourth argument nothing can span, and the 30 dashes are cut at the column width
  // into 20 and 10.
  const auto one = wrapChartSheetRows(rows, 20, false);
  ASSERT_EQ(one.size(), 5u);
  for (const auto& row : one) EXPECT_FALSE(row.spans);
  EXPECT_EQ(one[0].text, u"e|---|"_s);
  EXPECT_EQ(one[1].text.size(), 20);
  EXPECT_EQ(one[2].text.size(), 10);
}

TEST(ChartSheetWrap, CommentsAreCutAtBlanksIntoCommentsOfTheirStyle) {
  // "play this" has 9 characters and the next word would make it 14, so the line breaks there.
  // Kind and box style must carry over to each piece.
  const auto rows =
      wrapChartSheetRows({ChartSheetItem::comment(u"play this part very softly"_s, CommentStyle::box)}, 10, false);
  QStringList texts;
  for (const auto& row : rows) {
    EXPECT_EQ(row.kind, ChartSheetKind::comment);
    EXPECT_EQ(row.commentStyle, CommentStyle::box);
    texts << row.text;
  }
  EXPECT_EQ(texts, (QStringList{u"play this"_s, u"part very"_s, u"softly"_s}));
}

TEST(ChartSheetWrap, SurrogatePairsAreNeverCutInHalf) {
  const QString emoji = u"😀😀😀😀😀"_s;
  ASSERT_EQ(emoji.size(), 10);
  // Each emoji takes two units. Width 3 would end in the middle of the second one, and width 1 is
  // narrower than a single one; both must still give one whole emoji a piece.
  for (const int width : {3, 1}) {
    for (const auto& row : {ChartSheetItem::tab(emoji), ChartSheetItem::comment(emoji, CommentStyle::plain),
                            ChartSheetItem::pair(std::nullopt, emoji)}) {
      const auto pieces = wrapChartSheetRows({row}, width, true);
      ASSERT_EQ(pieces.size(), 5u) << width;
      for (const auto& piece : pieces) EXPECT_EQ(piece.text, u"😀"_s) << width;
    }
  }
}

TEST(ChartSheetWrap, ALongLineWithoutBlanksKeepsEveryCharacterInTextMode) {
  QString line;
  for (int i = 0; i < 10000; ++i) line += QChar(u'a' + i % 26);
  const auto pieces = wrapChartSheetRows({ChartSheetItem::pair(std::nullopt, line)}, 77, true);
  QString joined;
  for (const auto& piece : pieces) {
    EXPECT_LE(piece.text.size(), 77);
    joined += piece.text;
  }
  // With no blank in the line each cut is a hard one, and joining the pieces shows that no
  // character is lost, repeated or moved.
  EXPECT_EQ(joined, line);
}

TEST(ChartSheetChordRuns, BlanksAndTouchingBracketsSeparateRuns) {
  using Runs = std::vector<ChartChordRun>;
  // A run is a half-open range of positions: Am7 starts at 4 and ends before 7.
  EXPECT_EQ(chartSheetChordRuns(u"C   Am7 G"_s), (Runs{{0, 1}, {4, 7}, {8, 9}}));
  EXPECT_EQ(chartSheetChordRuns(u"[Am7][G]  [C]"_s), (Runs{{0, 8}, {10, 13}}));
  // The flag also splits brackets that touch: "[Am7]" ends at 5 and "[G]" starts there, where the
  // call without it gives one run from 0 to 8.
  EXPECT_EQ(chartSheetChordRuns(u"[Am7][G]  [C]"_s, true), (Runs{{0, 5}, {5, 8}, {10, 13}}));
  EXPECT_TRUE(chartSheetChordRuns(u"   "_s).empty());
}
