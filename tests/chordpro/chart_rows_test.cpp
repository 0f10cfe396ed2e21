/*
 * Checks how a section's lines are grouped into rows for display and which text a row shows. With
 * chords hidden, neighbouring chord-only lines fold into one run that a marker such as "4 lines of
 * chords" can stand for; with chords shown, each line is a run of its own. The helpers flatten the
 * runs into small comparable values, so that a whole grouping can be compared at once.
 */
#include "chordpro/chart_rows.h"

#include "chordpro/chordpro_parser.h"
#include "chordpro/test_print.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The lines of a chart's first section.
std::vector<LinePtr> linesOf(const QString& chart) { return parseChordPro(chart)->sections().at(0)->lines(); }

// Both ends are inclusive: a run of a single line has start equal to end.
struct RowSpan {
  int start;
  int end;
  int count;
  bool operator==(const RowSpan& other) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of RowSpan.
void PrintTo(const RowSpan& run, std::ostream* os) { *os << run.start << ".." << run.end << " x" << run.count; }

std::vector<RowSpan> runsOf(const std::vector<LinePtr>& lines, bool chordsShown) {
  std::vector<RowSpan> out;
  for (const auto& run : chartLineRuns(lines, chordsShown)) {
    // Each run must carry the line at its start, also when it covers several lines.
    EXPECT_EQ(run.line, lines.at(run.start));
    out.push_back({run.start, run.end, run.chordLineCount});
  }
  return out;
}

std::shared_ptr<const LyricLine> lyricLine(const QString& text) {
  return std::dynamic_pointer_cast<const LyricLine>(linesOf(text).at(0));
}

}  // namespace

TEST(ChartLineRuns, ChordOnlyLinesCollapseWhenChordsAreHidden) {
  const auto lines = linesOf(u"[G] [C]\n\n[D] x2\nHello"_s);
  EXPECT_EQ(runsOf(lines, false), (std::vector<RowSpan>{{0, 2, 2}, {3, 3, 0}}));
  EXPECT_EQ(runsOf(lines, true), (std::vector<RowSpan>{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}));
  // A blank line is absorbed only if another chord line follows. Before a comment, or at the end,
  // it keeps its own row.
  EXPECT_EQ(runsOf(linesOf(u"[G] [C]\n\n{c: x}"_s), false), (std::vector<RowSpan>{{0, 0, 1}, {1, 1, 0}, {2, 2, 0}}));
  EXPECT_EQ(runsOf(linesOf(u"Hi\n[G]\n\n"_s), false), (std::vector<RowSpan>{{0, 0, 0}, {1, 1, 1}, {2, 2, 0}}));
  EXPECT_TRUE(runsOf({}, false).empty());

  const auto grid = parseChordPro(u"{sog}\n| G . |\n| . . |\n| C . |\n{eog}"_s)->sections().at(0)->lines();
  // The middle row holds only fillers. It joins the run but is not counted, hence 3 lines and a
  // count of 2.
  EXPECT_EQ(runsOf(grid, false), (std::vector<RowSpan>{{0, 2, 2}}));

  const auto tab = parseChordPro(u"[G]\n\n{sot}\ne|--\n{eot}"_s);
  std::vector<LinePtr> mixed = tab->sections().at(0)->lines();
  mixed.push_back(tab->sections().at(1)->lines().at(0));
  EXPECT_EQ(runsOf(mixed, false), (std::vector<RowSpan>{{0, 0, 1}, {1, 1, 0}, {2, 2, 0}}));
}

TEST(ChartLineRuns, ProducedOneAtATime) {
  const auto lines = linesOf(u"[G]\n[C]\nla\n[D]"_s);
  const auto runs = chartLineRuns(lines, false);
  auto it = runs.begin();
  EXPECT_EQ(it->end, 1);
  auto copy = it++;
  EXPECT_EQ(copy->start, 0);
  EXPECT_EQ(it->start, 2);
  EXPECT_EQ((++it)->chordLineCount, 1);
  EXPECT_EQ(++it, runs.end());
}

TEST(ChartRowTexts, MarkerChordsAndLyrics) {
  EXPECT_EQ(chordsMarkerText(0), u"0 lines of chords"_s);
  EXPECT_EQ(chordsMarkerText(1), u"1 line of chords"_s);
  EXPECT_EQ(chordsMarkerText(4), u"4 lines of chords"_s);

  const auto asWritten = [](const Chord& c) { return c.text(); };
  // A blank is added only where two chords have no text between them. In the next case the text "
  // |" already separates them, so C follows the bar directly.
  EXPECT_EQ(chordsOnlyText(*lyricLine(u"[G][C]"_s), asWritten), u"G C"_s);
  EXPECT_EQ(chordsOnlyText(*lyricLine(u"[G] |[C]"_s), asWritten), u"G |C"_s);
  EXPECT_EQ(chordsOnlyText(*lyricLine(u"[G][C][D]"_s), asWritten), u"G C D"_s);
  EXPECT_EQ(chordsOnlyText(*lyricLine(u"[A][D]"_s), [](const Chord& c) { return c.forCapo(2).text(); }), u"G C"_s);

  // Blanks are collapsed and trimmed only in a line that has chords. A line without chords keeps
  // its spacing.
  EXPECT_EQ(lyricOnlyText(*lyricLine(u"[G]  Hello   [C]world "_s)), u"Hello world"_s);
  EXPECT_EQ(lyricOnlyText(*lyricLine(u"  Hello  "_s)), u"  Hello  "_s);
}

TEST(ChartRowTexts, LyricLineHeightByFont) {
  EXPECT_DOUBLE_EQ(chordPairLyricLineHeightFor(u"Bitter"_s), 1.3);
  EXPECT_DOUBLE_EQ(chordPairLyricLineHeightFor(u"JetBrains Mono"_s), 1.5);
  // The family name must match exactly, case included, otherwise the default of 1.15 applies.
  EXPECT_DOUBLE_EQ(chordPairLyricLineHeightFor(u"bitter"_s), 1.15);
  EXPECT_DOUBLE_EQ(chordPairLyricLineHeightFor(std::nullopt), 1.15);
}
