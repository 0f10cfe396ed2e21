// The chart sheet page on the recording canvas at s = 12 and compact
// spacing (cw = 7.2), with the fixed-advance fonts.
#include "print/chart_sheet_page.h"

#include "chordpro/chordpro_parser.h"
#include "print/print_test_fonts.h"
#include "print/recording_canvas.h"
#include "print/section_heading_colours.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

using test::kLetterContentWidth;

const PrintColor kShade = PrintColor::grey(226 / 255.0);
const PrintColor kMuted = PrintColor::grey(102 / 255.0);

// Builds a page at 12 points. The constructor takes colours before shading, the reverse of this
// helper's order, so the two flags must not be passed on in sequence.
ChartSheetPage pageOf(bool shading, bool colours = false) {
  const auto fonts = test::fixedPrintFonts();
  ChartTitleBand band(u"The Band"_s, printMeasurementContext(), fonts, u"Key G"_s, u"Blue Moon"_s, 12,
                      kLetterContentWidth);
  return ChartSheetPage(band, 12, colours, shading, kLetterContentWidth, fonts);
}

void expectRect(const QRectF& actual, const QRectF& expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
  EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
  EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

PrintColor colourOf(const QColor& c) { return {c.redF(), c.greenF(), c.blueF()}; }

// The grid row of a chart holding one grid line.
std::optional<ChartSheetItem> gridRowOf(const QString& gridLine) {
  const auto chart = parseChordPro(u"{start_of_grid}\n"_s + gridLine + u"\n{end_of_grid}\n"_s);
  const auto rows = buildChartSheetRows(chart, ChartSheetRowOptions());
  // A grid section also yields a label row, so the grid is looked up by kind instead of by
  // position. The result is empty when the line produces none, and callers assert on it before
  // use.
  const auto grid =
      std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.kind == ChartSheetKind::grid; });
  if (grid == rows.end()) return std::nullopt;
  return *grid;
}

}  // namespace

TEST(ChartSheetPage, ChordsAboveLyricsFillTheirRowAndShadeEachChordRun) {
  const auto item = ChartSheetItem::pair(u"C     Am"_s, u"Hello world"_s);
  for (const bool shading : {true, false}) {
    SCOPED_TRACE(shading);
    test::RecordingCanvas canvas;
    EXPECT_NEAR(pageOf(shading).row(canvas, printMeasurementContext(), item, QPointF()), 27.84, 1e-9);
    ASSERT_EQ(canvas.texts.size(), 2u);
    // The row is made of 2.04 of lead, 12 for the chords and 13.8 for the lyrics, which add up to
    // the 27.84 returned.
    expectRect(canvas.texts[0].box, QRectF(0, 2.04, kLetterContentWidth, 12));
    EXPECT_EQ(canvas.texts[0].family, u"MonoBold"_s);
    expectRect(canvas.texts[1].box, QRectF(0, 14.04, kLetterContentWidth, 13.8));
    EXPECT_EQ(canvas.texts[1].family, u"Mono"_s);
    const auto boxes = canvas.of(u"fillRoundedRect");
    if (!shading) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 2u);
    expectRect(boxes[0].rect, QRectF(-1.44, 2.04, 7.2 + 2.88, 12));
    // Am starts in column 6, at 6 x 7.2 = 43.2. The box begins 1.44 before it and is 2 x 7.2 +
    // 2.88 = 17.28 wide, the same 1.44 of padding on each side.
    expectRect(boxes[1].rect, QRectF(6 * 7.2 - 1.44, 2.04, 2 * 7.2 + 2.88, 12));
    EXPECT_EQ(boxes[0].color, kShade);
    EXPECT_EQ(boxes[0].radius, 1.5);
    EXPECT_EQ(canvas.shapes.front(), u"fillRoundedRect"_s) << "the shading lies under the chords";
  }
}

TEST(ChartSheetPage, InlineChordsAreUnbracketedBoldAndBoxedBehindTheText) {
  // The mask has the same 17 characters as the text and keeps only the bracketed chords. Blanking
  // the brackets instead of removing them leaves each letter in its column, so mask and text still
  // line up.
  const QString mask = u"[C]      [G]     "_s;
  EXPECT_EQ(chartSheetUnbracketed(u"[C]Hello [G]world"_s, mask), u" C Hello  G world"_s);
  EXPECT_EQ(chartSheetUnbracketed(u"plain"_s, u"     "_s), u"plain"_s);
  const auto item = ChartSheetItem::pair(mask, u"[C]Hello [G]world"_s, true);
  struct Case {
    bool shading;
    std::vector<QString> kinds;
    PrintColor outline;
    double lineWidth;
  };
  for (const auto& c : {Case{true, {u"fillRoundedRect"_s, u"strokeRoundedRect"_s}, PrintColor::grey(189 / 255.0), 0.5},
                        Case{false, {u"strokeRoundedRect"_s}, PrintColor::grey(138 / 255.0), 0.6}}) {
    SCOPED_TRACE(c.shading);
    test::RecordingCanvas canvas;
    EXPECT_NEAR(pageOf(c.shading).row(canvas, printMeasurementContext(), item, QPointF()), 13.92, 1e-9);
    const auto strokes = canvas.of(u"strokeRoundedRect");
    ASSERT_EQ(strokes.size(), 2u);
    // C stands in column 1, from 7.2 to 14.4, and its box runs 3.96 past it on both sides: 3.24 to
    // 18.36. Vertically 0.48 stays free above and below in the 13.92 row.
    expectRect(strokes[0].rect, QRectF(3.24, 0.48, 15.12, 12.96));
    EXPECT_EQ(strokes[0].color, c.outline);
    EXPECT_EQ(strokes[0].lineWidth, c.lineWidth);
    EXPECT_EQ(canvas.of(u"fillRoundedRect").size(), c.shading ? 2u : 0u);
    // With shading, the fill must be drawn before the outline, or it would cover the inner half of
    // the stroke.
    EXPECT_EQ(std::vector<QString>(canvas.shapes.begin(), canvas.shapes.begin() + qsizetype(c.kinds.size())), c.kinds);
    QString text;
    QString chordText;
    for (const auto& t : canvas.texts) {
      text += t.text;
      if (t.family == u"MonoBold"_s) chordText += t.text;
    }
    EXPECT_EQ(text, u" C Hello  G world"_s);
    EXPECT_EQ(chordText.remove(u' '), u"CG"_s) << "the blanked brackets keep the chord style of their columns";
    // The boxes of both chords have to precede the first text: four shapes with shading, two
    // without. The search can stop at that text, since later ones cannot come earlier.
    for (size_t i = 0; i < canvas.shapes.size(); ++i) {
      if (canvas.shapes[i] == u"text"_s) {
        EXPECT_GE(i, c.kinds.size() * 2) << "every box comes before the text";
        break;
      }
    }
  }
}

TEST(ChartSheetPage, SummariesAndCommentsTakeTheirStylesAndHeights) {
  const auto page = pageOf(false);
  const auto context = printMeasurementContext();
  // One canvas collects all three rows, so texts 0, 1 and 2 below are the summary, the boxed
  // comment and the italic one in drawing order. A row added in between shifts the indices.
  test::RecordingCanvas canvas;
  // A summary is printed at 0.6 of the body size: 7.2 points, which makes it 7.2 x 1.16 = 8.352
  // high.
  EXPECT_NEAR(
      page.row(canvas, context, ChartSheetItem::pair(std::nullopt, u"(chords x4)"_s, false, false, true), QPointF()),
      8.352, 1e-9);
  EXPECT_NEAR(canvas.texts[0].size, 7.2, 1e-9);
  EXPECT_EQ(canvas.texts[0].family, u"MonoItalic"_s);
  EXPECT_EQ(canvas.texts[0].color, kMuted);
  EXPECT_NEAR(canvas.texts[0].box.height(), 8.352, 1e-9);

  EXPECT_EQ(page.row(canvas, context, ChartSheetItem::comment(u"Boxed"_s, CommentStyle::box), QPointF(0, 100)), 18);
  const auto frame = canvas.of(u"strokeRect");
  ASSERT_EQ(frame.size(), 1u);
  // The tolerance of half a point leaves room for the frame to be inset so that its stroke stays
  // inside the row.
  EXPECT_NEAR(frame[0].rect.left(), 0, 0.5);
  EXPECT_NEAR(frame[0].rect.right(), kLetterContentWidth, 0.5);
  EXPECT_NEAR(frame[0].rect.height(), 18, 0.5);
  EXPECT_EQ(frame[0].color, kMuted);
  EXPECT_EQ(frame[0].lineWidth, 0.5);
  expectRect(canvas.texts[1].box, QRectF(3, 100, kLetterContentWidth - 6, 18));

  page.row(canvas, context, ChartSheetItem::comment(u"Softly"_s, CommentStyle::italic), QPointF());
  EXPECT_NEAR(canvas.texts[2].size, 11.4, 1e-9);
  EXPECT_EQ(canvas.texts[2].family, u"MonoItalic"_s);
  EXPECT_EQ(canvas.texts[2].color, kMuted);
}

TEST(ChartSheetPage, AWideGridShrinksAsAWholeAndKeepsBarsWhenChordsAreHidden) {
  const auto grid = gridRowOf(u"|: C . G . | Am . F . :|"_s);
  ASSERT_TRUE(grid);
  const auto page = pageOf(false);
  const auto context = printMeasurementContext();
  test::RecordingCanvas wide;
  page.row(wide, context, *grid, QPointF());
  test::RecordingCanvas narrow;
  page.row(narrow, context, *grid, QPointF(), 60);
  ASSERT_EQ(wide.texts.size(), narrow.texts.size());
  ASSERT_FALSE(narrow.texts.empty());
  // The first text gives the scale, and the other texts and marks must share it. Scaling sizes
  // without positions, or text without bars, would fail here.
  const double b = narrow.texts[0].size / wide.texts[0].size;
  EXPECT_LT(b, 1);
  for (size_t i = 0; i < wide.texts.size(); ++i) {
    EXPECT_NEAR(narrow.texts[i].size, wide.texts[i].size * b, 1e-9);
    EXPECT_NEAR(narrow.texts[i].box.left(), wide.texts[i].box.left() * b, 1e-9);
  }
  // Bars are filled rectangles and repeat dots are circles. Both lists keep the drawing order, so
  // equal indices mean the same mark at two scales.
  const auto marks = [](const test::RecordingCanvas& c) {
    std::vector<test::RecordingCanvas::Shape> out;
    for (const auto& s : c.drawn) {
      if (s.kind == u"fillRect"_s || s.kind == u"circle"_s) out.push_back(s);
    }
    return out;
  };
  const auto wideMarks = marks(wide);
  const auto narrowMarks = marks(narrow);
  ASSERT_EQ(wideMarks.size(), narrowMarks.size());
  ASSERT_FALSE(wideMarks.empty());
  EXPECT_EQ(std::count_if(wideMarks.begin(), wideMarks.end(), [](const auto& m) { return m.kind == u"circle"_s; }), 4)
      << "two dots for each repeat sign";
  for (size_t i = 0; i < wideMarks.size(); ++i) {
    EXPECT_EQ(narrowMarks[i].color, kMuted);
    EXPECT_NEAR(narrowMarks[i].rect.left(), wideMarks[i].rect.left() * b, 1e-9);
    EXPECT_NEAR(narrowMarks[i].rect.width(), wideMarks[i].rect.width() * b, 1e-9);
    EXPECT_NEAR(narrowMarks[i].rect.height(), wideMarks[i].rect.height() * b, 1e-9);
  }
  EXPECT_LE(narrowMarks.back().rect.right(), 60 + 1e-9);

  ChartSheetItem hidden = *grid;
  // The change is made to a copy, so the row drawn above stays as it was. Without chords the bars
  // and dots must keep their number, and no text may use SansBold, the font of the grid's chords.
  hidden.showChords = false;
  test::RecordingCanvas bare;
  page.row(bare, context, hidden, QPointF());
  EXPECT_EQ(marks(bare).size(), wideMarks.size());
  for (const auto& t : bare.texts) EXPECT_NE(t.family, u"SansBold"_s) << t.text.toStdString();
}

TEST(ChartSheetPage, GridCellsSitAtTheTopOfTheirRowAtFullSizeAndShrunk) {
  const auto grid = gridRowOf(u"| C . G . | Am . F . |"_s);
  ASSERT_TRUE(grid);
  const auto page = pageOf(false);
  const auto context = printMeasurementContext();
  // An origin away from zero shows up a cell placed relative to the page instead of its row. The
  // width of 60 makes the grid shrink, where smaller text could drift from the top of the row.
  const QPointF origin(20, 300);
  for (const double width : {kLetterContentWidth, 60.0}) {
    SCOPED_TRACE(width);
    test::RecordingCanvas canvas;
    const double height = page.row(canvas, context, *grid, origin, width);
    ASSERT_FALSE(canvas.texts.empty());
    for (const auto& t : canvas.texts) {
      EXPECT_NEAR(t.top, origin.y(), 1e-9) << t.text.toStdString();
      EXPECT_LT(t.baseline, origin.y() + height) << t.text.toStdString();
    }
  }
}

TEST(ChartSheetPage, LabelsAreOutlinedBoxesWithARuleInTheirSectionInk) {
  const auto context = printMeasurementContext();
  const auto& paper = SectionHeadingColours::resolve(Qt::black, QColor(0xFF222222), QColor(0xFF444444), Qt::white);
  struct Case {
    bool colours;
    SectionKind kind;
    QColor ink;
  };
  // Chorus and bridge take their own ink when colours are on. A verse, and chorus or bridge with
  // colours off, take the 0xFF444444 passed to resolve.
  for (const auto& c :
       {Case{true, SectionKind::chorus, paper.chorus}, Case{true, SectionKind::bridge, paper.bridge},
        Case{true, SectionKind::verse, QColor(0xFF444444)}, Case{false, SectionKind::chorus, QColor(0xFF444444)},
        Case{false, SectionKind::bridge, QColor(0xFF444444)}}) {
    SCOPED_TRACE(int(c.kind));
    test::RecordingCanvas canvas;
    const auto item = ChartSheetItem::label(false, c.kind, u"CHORUS"_s);
    EXPECT_NEAR(pageOf(false, c.colours).row(canvas, context, item, QPointF()), 7 + 12.44 + 2, 1e-9);
    const auto box = canvas.of(u"strokeRoundedRect");
    ASSERT_EQ(box.size(), 1u);
    // The box starts 7 points down, the gap above a label that is not first. A stroke is centred
    // on its path, so a 1-point line needs the rectangle moved in by 0.5: top 7.5, height 12.44 -
    // 1 = 11.44.
    EXPECT_NEAR(box[0].rect.top(), 7.5, 1e-9);
    EXPECT_NEAR(box[0].rect.height(), 11.44, 1e-9) << "the 1-point border lies inside the 12.44 box";
    EXPECT_EQ(box[0].radius, 3);
    EXPECT_EQ(box[0].lineWidth, 1);
    const PrintColor ink = colourOf(c.ink);
    // Halfway to white: a component of 0.2 becomes 0.6. Box and rule share this paler tone, while
    // the text keeps the full ink.
    const PrintColor half{(ink.red + 1) / 2, (ink.green + 1) / 2, (ink.blue + 1) / 2};
    EXPECT_EQ(box[0].color, half);
    EXPECT_EQ(canvas.texts[0].color, ink);
    expectRect(canvas.texts[0].box, QRectF(6, 8, canvas.texts[0].width, 10.44));
    const auto rule = canvas.of(u"fillRect");
    ASSERT_EQ(rule.size(), 1u);
    EXPECT_NEAR(rule[0].rect.right(), kLetterContentWidth, 1e-9);
    EXPECT_EQ(rule[0].rect.height(), 1);
    EXPECT_EQ(rule[0].color, half);
  }
  // A first label drops the 7 points above it, so the box top is just the 0.5 stroke inset.
  test::RecordingCanvas first;
  pageOf(false).row(first, context, ChartSheetItem::label(true, SectionKind::verse, u"VERSE"_s), QPointF());
  EXPECT_NEAR(first.of(u"strokeRoundedRect")[0].rect.top(), 0.5, 1e-9);
}

TEST(ChartSheetPage, FooterSitsAtTheBottomOfTheBodyAndBandsSplitAroundTheRule) {
  const auto context = printMeasurementContext();
  const QRectF body(28.8, 28.8, kLetterContentWidth, 734.4);
  const std::vector<ChartSheetItem> rows(10, ChartSheetItem::pair(u"C"_s, u"Hello"_s));
  test::RecordingCanvas canvas;
  pageOf(false).build(canvas, context, rows, u"Blue Moon - 1/2"_s, true, body);
  // The footer is the last text drawn. Ten rows of 27.84 fill only part of the body, so a footer
  // that merely followed the rows would not reach 763.2, the body's bottom.
  const auto& footer = canvas.texts.back();
  EXPECT_EQ(footer.text, u"Blue Moon - 1/2"_s);
  EXPECT_NEAR(footer.box.bottom(), body.bottom(), 1e-9);
  EXPECT_NEAR(footer.box.height(), 9.86, 1e-9);
  EXPECT_NEAR(footer.box.right(), body.right(), 1e-9);
  EXPECT_EQ(footer.size, 8.5);
  EXPECT_EQ(footer.family, u"Sans"_s);
  EXPECT_EQ(footer.color, kMuted);
  EXPECT_EQ(canvas.of(u"fillRect").front().rect.topLeft(), body.topLeft()) << "the band heads the page";

  const auto row = ChartSheetItem::pair(std::nullopt, u"Line"_s);
  const std::vector<ChartColumnBand<ChartSheetItem>> bands{{{row, row}, {row}, 2 * 13.92, false},
                                                           {{row}, {}, 13.92, true}};
  test::RecordingCanvas columns;
  pageOf(false).buildColumns(columns, context, bands, std::nullopt, false, body);
  const auto rules = columns.of(u"line");
  ASSERT_EQ(rules.size(), 1u);
  // The rule stands in the middle of the 18-point gutter: 28.8 + 268.2 + 9 = 306. It is as tall as
  // the split band, and the spanning band gets none.
  EXPECT_NEAR(rules[0].rect.left(), 306, 1e-9);
  EXPECT_NEAR(rules[0].rect.top(), body.top(), 1e-9);
  EXPECT_NEAR(rules[0].rect.height(), 2 * 13.92, 1e-9);
  EXPECT_EQ(rules[0].lineWidth, 0.5);
  EXPECT_EQ(rules[0].color, PrintColor::grey(189 / 255.0));
  ASSERT_EQ(columns.texts.size(), 4u);
  expectRect(columns.texts[0].box, QRectF(28.8, 28.8, 268.2, 13.92));
  expectRect(columns.texts[2].box, QRectF(28.8 + 268.2 + 18, 28.8, 268.2, 13.92));
  // The span follows the 27.84 of the first band after a gap of 7.2, at y = 63.84, and takes the
  // full content width.
  expectRect(columns.texts[3].box, QRectF(28.8, 28.8 + 2 * 13.92 + 7.2, kLetterContentWidth, 13.92));
}
