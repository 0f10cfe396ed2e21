// Render rows: how a parsed chart becomes rows, and the sizes each row is
// measured at from its text alone.
#include "ui/chart/chart_render_rows.h"

#include "chordpro/chart_rows.h"
#include "chordpro/chordpro_parser.h"
#include "support/qt_printers.h"
#include "support/test_image.h"
#include "ui/chart/chord_pro_view.h"
#include "ui/chart/tab_block.h"

#include <gtest/gtest.h>
#include <QStringList>

namespace qv::test {
namespace {

// Chart text goes through the parser and flatten to become a list of rows, and the tests check the
// shape of that list or the sizes computed for its rows. describe turns rows into short strings so
// that a whole chart can be compared at once, while measureLine reduces a one-line chart to a
// width and a height. Many expected sizes are text measurements plus a fixed addition; bare
// numbers are tied to the lyric size of 20. ChartRowMeasures stores what it measures, so in its
// tests the order of reads and beginLayout calls matters.
constexpr qreal kL = 20;

// A requested family goes in front of the test font's families, which stay behind it as fallbacks.
ChartTextStyles stylesAt(qreal size = kL, std::optional<QString> family = std::nullopt) {
  QStringList families = testFont(20).families();
  if (family) families.prepend(*family);
  return ChartTextStyles::forFont(families, size);
}

std::vector<qv::detail::RenderRow> rowsOf(const QString& chart, bool chordsShown = true, bool comments = true) {
  return qv::detail::flatten(parseChordPro(chart), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Song"),
                             chordsShown, comments);
}

// H<section>:<text>, L<line>, S<line> (spacer), F<first>-<last>x<count>,
// T<first>+<count>.
QStringList describe(const std::vector<qv::detail::RenderRow>& rows) {
  QStringList out;
  for (const qv::detail::RenderRow& row : rows) {
    if (const auto* h = std::get_if<qv::detail::HeaderRow>(&row)) {
      out << QStringLiteral("H%1:%2").arg(h->sectionIndex).arg(qv::detail::headerText(*h));
    } else if (const auto* t = std::get_if<qv::detail::TabBlockRow>(&row)) {
      out << QStringLiteral("T%1+%2").arg(t->firstLine).arg(t->lines.size());
    } else {
      const auto& l = std::get<qv::detail::LineRow>(row);
      // The fold count is tested first because a folded run is also a LineRow; printed as L or S
      // it would lose its last line and its count.
      if (l.foldedChordLines > 0) {
        out << QStringLiteral("F%1-%2x%3").arg(l.firstLine).arg(l.lastLine).arg(l.foldedChordLines);
      } else {
        out << (qv::detail::rowKindOf(row) == ChartRowKind::spacer ? QStringLiteral("S%1") : QStringLiteral("L%1"))
                   .arg(l.firstLine);
      }
    }
  }
  return out;
}

struct FlattenCase {
  const char* name;
  const char* chart;
  bool chordsShown;
  bool comments;
  QStringList rows;
};

TEST(ChartRenderRows, FlattenTurnsChartsIntoRows) {
  const std::vector<FlattenCase> cases = {
      {"directive takes no index",
       "{start_of_verse}\n[G]a\n\n[C]b\n{end_of_verse}\n{artist: X}\n{start_of_chorus}\n[D]c\n{end_of_chorus}\n",
       true,
       true,
       {"H0:VERSE", "L0", "S1", "L2", "H1:CHORUS", "L3"}},
      {"metadata only", "{title: T}\n{artist: A}\n", true, true, {}},
      {"edge blanks trimmed, inner ones kept",
       "{start_of_verse}\n\nwords\n\nmore\n\n{end_of_verse}\n",
       true,
       true,
       {"H0:VERSE", "S0", "L1", "S2", "L3"}},
      {"blank lines before and after the content", "\n\nwords\n\n\n", true, true, {"L2"}},
      {"custom, unlabelled verse and tab headings",
       "{start_of_pre_chorus}\nx\n{end_of_pre_chorus}\n{start_of_verse}\ny\n{end_of_verse}\n"
       "{start_of_tab}\ne|--\n{end_of_tab}\n",
       true,
       true,
       {"H0:PRE CHORUS", "L0", "H1:VERSE", "L1", "H2:TAB", "T2+1"}},
      {"tab heading above the first block",
       "{start_of_verse}\nv\n{end_of_verse}\n{start_of_tab}\n\n\ne|--\nB|--\n\nG|--\n{end_of_tab}\n",
       true,
       true,
       {"H0:VERSE", "L0", "S1", "S2", "H1:TAB", "T3+2", "S5", "T6+1"}},
      {"blank tab section still headed",
       "{start_of_verse}\nv\n{end_of_verse}\n{start_of_tab}\n\n\n{end_of_tab}\n",
       true,
       true,
       {"H0:VERSE", "L0", "H1:TAB", "S1", "S2"}},
      {"chords hidden fold a run",
       "{start_of_verse}\n[G]\n\n[C]\n\n[D]\n\nwords\n{end_of_verse}\n",
       false,
       true,
       {"H0:VERSE", "F0-4x3", "S5", "L6"}},
      {"comments hidden",
       "{start_of_verse}\nA\n{comment: hi}\nB\n{end_of_verse}\n",
       true,
       false,
       {"H0:VERSE", "L0", "L2"}},
  };
  for (const FlattenCase& c : cases) {
    EXPECT_EQ(describe(rowsOf(QString::fromUtf8(c.chart), c.chordsShown, c.comments)), c.rows) << c.name;
  }
}

TEST(ChartRenderRows, FoldedRunMarkerReadsItsCount) {
  // The run covers five chart lines, three with chords and two blank, so a marker built from the
  // line span would read 5. Row 0 is the verse heading.
  const auto rows = rowsOf(QStringLiteral("{start_of_verse}\n[G]\n\n[C]\n\n[D]\nwords\n{end_of_verse}\n"), false);
  const auto& folded = std::get<qv::detail::LineRow>(rows[1]);
  EXPECT_EQ(chordsMarkerText(folded.foldedChordLines), QStringLiteral("3 lines of chords"));
}

// One line row of `chart`'s first section, measured at L 20.
struct Measured {
  qreal width;
  qreal height;
};

Measured measureLine(const QString& line, const ChartTextStyles& styles = stylesAt(),
                     ChordPosition position = ChordPosition::above) {
  const auto rows = rowsOf(line + u'\n');
  EXPECT_EQ(rows.size(), 1u) << line.toStdString();
  ChartChordDisplay display;
  display.position = position;
  return {qv::detail::rowNaturalWidth(rows.front(), display, styles),
          qv::detail::rowNaturalHeight(rows.front(), display, styles, 0, kL, 0)};
}

TEST(ChartRenderRows, PairCellsAddOneChordSpaceBeforeTheNextChord) {
  const ChartTextStyles s = stylesAt();
  const qreal space = chartTextWidth(QStringLiteral(" "), s.chord);
  const qreal g = chartTextWidth(QStringLiteral("G"), s.chord);
  const qreal am7 = chartTextWidth(QStringLiteral("Am7"), s.chord);
  const qreal blank = chartTextWidth(QStringLiteral(" "), s.lyric);
  const qreal i = chartTextWidth(QStringLiteral("I"), s.lyric);
  const qreal c = chartTextWidth(QStringLiteral("C"), s.chord);
  const qreal word = chartTextWidth(QStringLiteral("word"), s.lyric);
  // G over a blank lyric, then a chord: chord + space + the blank.
  EXPECT_NEAR(measureLine(QStringLiteral("[G] [C]word")).width, g + space + blank + std::max(c, word), 0.01);
  // A chord over a shorter word, then a chord: chord + space.
  EXPECT_NEAR(measureLine(QStringLiteral("[Am7]I[C]word")).width, std::max(am7 + space, i) + std::max(c, word), 0.01);
  // The last segment adds no space.
  EXPECT_NEAR(measureLine(QStringLiteral("[Am7]I")).width, std::max(am7, i), 0.01);
}

TEST(ChartRenderRows, HeightsFollowTheTextMetrics) {
  const ChartTextStyles s = stylesAt();
  struct Case {
    const char* line;
    qreal height;
  };
  const qreal lyricLine = naturalLineHeight(s.lyric);
  // A pair line is 40 at size 20, while a line with chords alone needs one line of the chord
  // style. The box adds 12 for its border and padding above and below; a plain comment adds
  // nothing to its height.
  const std::vector<Case> cases = {
      {"[G]Hello [C]world", 40},
      {"plain words", lyricLine},
      {"[G] [C]", naturalLineHeight(s.chord)},
      {"{comment_box: Boxed}", naturalLineHeight(s.comment) + 12},
      {"{comment: Plain}", naturalLineHeight(s.comment)},
  };
  for (const Case& c : cases) EXPECT_NEAR(measureLine(QString::fromUtf8(c.line)).height, c.height, 0.01) << c.line;
  // At the same size another family gives a taller pair line, 43 and 47 against 40, so the height
  // depends on the font's metrics and not on the size alone.
  EXPECT_NEAR(measureLine(QStringLiteral("[G]Hello [C]world"), stylesAt(kL, QStringLiteral("Bitter"))).height, 43,
              0.01);
  EXPECT_NEAR(measureLine(QStringLiteral("[G]Hello [C]world"), stylesAt(kL, QStringLiteral("JetBrains Mono"))).height,
              47, 0.01);
  EXPECT_NEAR(measureLine(QStringLiteral("[G]Hello [C]world"), s, ChordPosition::inline_).height, lyricLine, 0.01);

  const auto rows =
      rowsOf(QStringLiteral("{start_of_grid}\n| G . | C . |\n{end_of_grid}\n{start_of_tab}\n"
                            "e|--\n\n{end_of_tab}\n{start_of_verse}\nx\n\ny\n{end_of_verse}\n"));
  ChartChordDisplay display;
  // The rows below are picked by position, so ASSERT stops the test here if the order changes,
  // before the wrong rows are measured.
  ASSERT_EQ(describe(rows), (QStringList{"H0:GRID", "L0", "H1:TAB", "T1+1", "S2", "H2:VERSE", "L3", "S4", "L5"}));
  EXPECT_NEAR(qv::detail::rowNaturalHeight(rows[1], display, s, 0, kL, 0), 32.3, 0.01);
  EXPECT_EQ(qv::detail::rowNaturalHeight(rows[4], display, s, 0, kL, 0), 12);
  EXPECT_EQ(qv::detail::rowNaturalHeight(rows[7], display, s, 0, kL, 0), 12);
  EXPECT_NEAR(qv::detail::rowNaturalHeight(rows[0], display, s, 0, kL, 0), naturalLineHeight(s.heading) + 11, 0.01);
  EXPECT_NEAR(qv::detail::rowNaturalWidth(rows[0], display, s), chartTextWidth(QStringLiteral("GRID"), s.heading) + 12,
              0.01);
}

TEST(ChartRenderRows, CommentWidthsAddTheirBoxOrStripe) {
  const ChartTextStyles s = stylesAt();
  // An italic comment is measured in an italic copy of the style, since slanted glyphs can differ
  // in width from upright ones.
  ChartTextStyle italic = s.comment;
  italic.italic = true;
  EXPECT_NEAR(measureLine(QStringLiteral("{comment_box: Boxed}")).width,
              chartTextWidth(QStringLiteral("Boxed"), s.comment) + 20, 0.01);
  EXPECT_NEAR(measureLine(QStringLiteral("{comment: Plain}")).width,
              chartTextWidth(QStringLiteral("Plain"), s.comment) + 10.4, 0.01);
  EXPECT_NEAR(measureLine(QStringLiteral("{comment_italic: Lean}")).width,
              chartTextWidth(QStringLiteral("Lean"), italic) + 10.4, 0.01);
  // All three values fit 4 + 0.4 × comment size: 16 gives 4 + 6.4 = 10.4, 17.6 gives 11.04 and 5
  // gives 6. At a lyric size of 20 the comment size is 16, hence the 10.4 in the widths above.
  EXPECT_NEAR(commentStripeInset(16), 10.4, 1e-9);
  EXPECT_NEAR(commentStripeInset(17.6), 11.04, 1e-9);
  EXPECT_NEAR(commentStripeInset(5), 6, 1e-9);  // the stripe never narrower than 4
}

TEST(ChartRenderRows, ChartMeasuresCacheAndFollowTheColumn) {
  const QString chart = QStringLiteral(
      "{start_of_verse}\n[G]one [C]two\n[D]three\n{end_of_verse}\n{start_of_tab}\ne|--0--1--2--3--4--5--\n"
      "B|--0--1--2--3--4--5--\nG|--0--1--2--3--4--5--\nD|--0--1--2--3--4--5--\n{end_of_tab}\n");
  auto rows = std::make_shared<const std::vector<qv::detail::RenderRow>>(rowsOf(chart));
  ASSERT_EQ(describe(*rows), (QStringList{"H0:VERSE", "L0", "L1", "H1:TAB", "T2+4"}));
  ChartChordDisplay display;
  const ChartTextStyles styles = stylesAt();
  ChartRowMeasures measures(rows, display, styles);

  // Pair gaps: none on row 0 or headings, 0.5 L on a later pair line.
  EXPECT_EQ(measures.pairGapAt(0), 0);
  EXPECT_EQ(measures.pairGapAt(1), 10);
  EXPECT_EQ(measures.pairGapAt(3), 0);
  EXPECT_EQ(measures.pairGapAt(4), 0);
  // The gap is part of the row height: 10 of gap plus 40 for the pair line.
  EXPECT_EQ(measures.rowHeightAt(1, 500), 50);
  // A heading at a column top is 7 lower: row 0, then a reported start.
  const qreal heading = naturalLineHeight(styles.heading) + 11;
  EXPECT_NEAR(measures.rowHeightAt(0, 500), heading - 7, 0.01);
  EXPECT_NEAR(measures.rowHeightAt(3, 500), heading, 0.01);
  // The list names the rows that start a column. Row 3 was read at the same width just before, so
  // its new height shows that a value from the earlier layout is not handed out again.
  measures.beginLayout(QList<int>{0, 3});
  EXPECT_NEAR(measures.rowHeightAt(3, 500), heading - 7, 0.01);

  // The second read of an index measures nothing.
  measures.rowWidthAt(1);
  // The counter only matters as a difference: equal values before and after mean that no text was
  // measured in between, even though the height is asked for at a new width.
  const int before = chartTextMeasurements();
  measures.rowWidthAt(1);
  measures.rowHeightAt(1, 300);
  EXPECT_EQ(chartTextMeasurements(), before);

  // Tab blocks follow the column width: 104 wide enough, 88 at 0.8, 68 at 0.5.
  const qreal tabWidth = measures.rowWidthAt(4);
  // The heights fit 24 + 80 × scale, where the scale is (width - 20) / (tabWidth - 20). Full size
  // gives 104 and 0.8 gives 64 + 24 = 88. At 0.5 the scale stops at 0.55, giving 44 + 24 = 68
  // rather than 64.
  EXPECT_EQ(measures.rowHeightAt(4, tabWidth + 100), 104);
  EXPECT_NEAR(measures.rowHeightAt(4, 20 + 0.8 * (tabWidth - 20)), 88, 1e-6);
  EXPECT_NEAR(measures.rowHeightAt(4, 20 + 0.5 * (tabWidth - 20)), 68, 1e-6);
  // The rigid width: 0.55 × the widest tab line + 20, from the cached width.
  const int beforeRigid = chartTextMeasurements();
  // The factor is the lower limit that stopped the height at 68, so a column of this width shows
  // the tab at its smallest scale.
  EXPECT_NEAR(measures.rigidContentWidth(), 0.55 * (tabWidth - 20) + 20, 0.01);
  EXPECT_EQ(chartTextMeasurements(), beforeRigid);
  ChartRowMeasures plain(std::make_shared<const std::vector<qv::detail::RenderRow>>(rowsOf(QStringLiteral("x\n"))),
                         display, styles);
  EXPECT_EQ(plain.rigidContentWidth(), 0);
}

TEST(ChartRenderRows, PairGapsOnlyAboveLyricsWithChordsAbove) {
  auto rows = std::make_shared<const std::vector<qv::detail::RenderRow>>(
      rowsOf(QStringLiteral("x\n[G]a\n[G] [C]\nplain\n{comment: c}\n")));
  ChartChordDisplay display;
  ChartRowMeasures above(rows, display, stylesAt());
  const std::vector<qreal> gaps = {above.pairGapAt(0), above.pairGapAt(1), above.pairGapAt(2), above.pairGapAt(3),
                                   above.pairGapAt(4)};
  // Row 1 alone pairs a chord with lyric text. Row 2 has chords over blanks, and rows 0, 3 and 4
  // have no chords.
  EXPECT_EQ(gaps, (std::vector<qreal>{0, 10, 0, 0, 0}));
  display.position = ChordPosition::inline_;
  ChartRowMeasures inlined(rows, display, stylesAt());
  EXPECT_EQ(inlined.pairGapAt(1), 0);
  // The position goes back to above so that hiding the chords is the sole reason left for a gap of
  // 0.
  display.position = ChordPosition::above;
  display.shown = false;
  ChartRowMeasures hidden(rows, display, stylesAt());
  EXPECT_EQ(hidden.pairGapAt(1), 0);
}

TEST(ChartRenderRows, WidestRowWalkStopsOnceDecided) {
  const std::vector<qreal> widths = {100, 300, 50, 400};
  std::vector<size_t> measured;
  const auto widthAt = [&](size_t i) {
    measured.push_back(i);
    return widths[i];
  };
  // 100 is under the limit of 280 and 300 reaches it, so the walk ends at index 1. It returns 300
  // although 400 follows: the result is the true maximum only while it stays below the limit.
  EXPECT_EQ(qv::detail::widestUpTo(widths.size(), widthAt, 280), 300);
  EXPECT_EQ(measured, (std::vector<size_t>{0, 1}));

  struct Case {
    qreal chartWidth;
    std::vector<qreal> widths;
    qreal expected;
  };
  // A widest row below 280 is used as it is. Past that, a chart 1000 wide settles on 280, while
  // one 500 wide gives its whole width to the column.
  const std::vector<Case> cases = {
      {1000, {100, 300, 50, 400}, 280},
      {1000, {120, 200, 90}, 200},
      {500, {120, 200}, 200},
      {500, {120, 300}, 500},
  };
  for (const Case& c : cases) {
    const auto upTo = [&](qreal limit) {
      return qv::detail::widestUpTo(
          c.widths.size(), [&](size_t i) { return c.widths[i]; }, limit);
    };
    EXPECT_EQ(qv::detail::fallbackColumnWidthFor(c.chartWidth, upTo), c.expected) << c.chartWidth;
  }
}

TEST(ChartRenderRows, FallbackColumnWidthIsComputedOncePerLayout) {
  auto rows = std::make_shared<const std::vector<qv::detail::RenderRow>>(rowsOf(QStringLiteral("a\nbb\nccc\n")));
  ChartChordDisplay display;
  ChartRowMeasures measures(rows, display, stylesAt());
  const qreal first = measures.fallbackColumnWidth(1000);
  EXPECT_EQ(measures.fallbackColumnWidth(400), first);  // the same layout keeps it
  // Starting a layout drops the stored width. A chart only 20 wide then gives another answer,
  // which shows that it was worked out anew.
  measures.beginLayout(std::nullopt);
  EXPECT_NE(measures.fallbackColumnWidth(20), first);
}

TEST(ChartRenderRows, InlineSpanPutsChordsBetweenNarrowSpaces) {
  const auto rows = rowsOf(QStringLiteral("[G]Hello [C]world\n"));
  const auto& line = static_cast<const LyricLine&>(*std::get<qv::detail::LineRow>(rows.front()).line);
  ChartChordDisplay display;
  const qv::detail::InlineSpan span = qv::detail::inlineLyricSpan(line, display, stylesAt());
  EXPECT_EQ(span.text, QStringLiteral("\u202FG\u202FHello \u202FC\u202Fworld"));
  // Ranges are half-open and take in the narrow spaces on both sides: the first chord fills 0 to
  // 2, Hello and its space 3 to 8, and the second chord 9 to 11.
  EXPECT_EQ(span.chords, (std::vector<TextRange>{{0, 3}, {9, 12}}));

  struct Case {
    int capoOffset;
    ChordNotation notation;
    const char* written;
    const char* shown;
  };
  // A positive offset lowers the shown chord by that many semitones, so A with 2 reads G; a
  // negative one raises it, so A with -2 reads B. German notation writes B flat as B.
  const std::vector<Case> cases = {
      {2, ChordNotation::standard, "A", "G"},
      {-2, ChordNotation::standard, "A", "B"},
      {0, ChordNotation::german, "Bb", "B"},
  };
  for (const Case& c : cases) {
    display.capoOffset = c.capoOffset;
    display.notation = c.notation;
    const auto one = rowsOf(QStringLiteral("[%1]x\n").arg(QString::fromUtf8(c.written)));
    const auto& l = static_cast<const LyricLine&>(*std::get<qv::detail::LineRow>(one.front()).line);
    EXPECT_EQ(qv::detail::inlineLyricSpan(l, display, stylesAt()).text,
              QStringLiteral("\u202F%1\u202Fx").arg(QString::fromUtf8(c.shown)))
        << c.written;
  }
}

TEST(ChartRenderRows, DefaultLyricSizeFollowsTheScreenWidth) {
  // The steps at 800 and 1400 belong to the larger size: 799 still gives 16 while 800 gives 22.
  const std::vector<std::pair<qreal, qreal>> cases = {{799, 16}, {800, 22}, {1399, 22}, {1400, 28}};
  for (const auto& [width, size] : cases) EXPECT_EQ(ChordProView::defaultLyricSizeFor(width), size) << width;
}

}  // namespace
}  // namespace qv::test
