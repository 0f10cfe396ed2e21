// The printed section heading with a fixed-advance font: 5 points a
// character at size 10.
#include "print/printed_heading.h"

#include "fakes/fixed_advance_font.h"
#include "print/recording_canvas.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

QString textOf(const PrintedLine& line) {
  QString out;
  for (const auto& run : line.runs) {
    for (const auto& glyph : run.glyphs) {
      const char32_t cp = glyph.codePoint;
      out += QString::fromUcs4(&cp, 1);
    }
  }
  return out;
}

}  // namespace

TEST(PrintedSectionHeading, PaddingBoxOutlineAndFittedLabel) {
  const auto context = printMeasurementContext();
  PrintTextStyle style{{test::fixedAdvanceFont(u"F"_s, {{0x20, 0x7E}})}, 10, 0, {}};
  const auto first = printedSectionHeading(context, true, u"VERSE"_s, style, 14, 1.5, 400);
  EXPECT_EQ(first.topPadding, 0);
  EXPECT_EQ(first.bottomPadding, 2);
  EXPECT_EQ(first.boxHeight, 16);
  // Five letters of 5 points, with 6 points of padding on either side; the rule gets what is left
  // of the 400.
  EXPECT_EQ(first.boxWidth, 25 + 12);
  EXPECT_EQ(first.ruleWidth, 400 - 37);
  EXPECT_EQ(first.height(), 18);
  EXPECT_EQ(textOf(first.label), u"VERSE"_s);
  EXPECT_EQ(first.outline, PrintColor::grey(0.5)) << "black moved halfway to white";

  style.color = {0.2, 0.4, 0.6};
  const auto later = printedSectionHeading(context, false, u"VERSE"_s, style, 14, 1.5, 400);
  EXPECT_EQ(later.topPadding, 7 * 1.5);
  // Each channel moves halfway to 1, so 0.2 becomes 0.6.
  EXPECT_EQ(later.outline, (PrintColor{0.6, 0.7, 0.8}));

  const auto cut = printedSectionHeading(context, false, u"A very long heading label"_s, style, 14, 1, 100);
  // The padding leaves 88 of the 100 points for the label: 17 characters take 85, an 18th would
  // need 90.
  EXPECT_EQ(textOf(cut.label), u"A very long he..."_s);
  EXPECT_EQ(cut.boxWidth, 5 * 17 + 12);
  EXPECT_EQ(cut.ruleWidth, 100 - cut.boxWidth);
  // Only 8 points remain for the label here, less than the dots alone need, yet the box must not
  // outgrow the width.
  EXPECT_LE(printedSectionHeading(context, false, u"VERSE"_s, style, 14, 1, 20).boxWidth, 20);

  test::RecordingCanvas canvas;
  later.draw(canvas, QPointF(10, 20));
  EXPECT_EQ(canvas.shapes, (std::vector<QString>{u"strokeRoundedRect"_s, u"text"_s, u"fillRect"_s}));
  // Text is recorded in `texts` and not in `drawn`, so the second entry here is the rule.
  ASSERT_EQ(canvas.drawn.size(), 2u);
  // The border lies inside the box from y 30.5.
  EXPECT_EQ(canvas.drawn[0].rect, QRectF(10.5, 31, 36, 15));
  EXPECT_EQ(canvas.texts[0].box.topLeft(), QPointF(16, 31.5));
  // The rule starts at the box's right edge, 10 + 37, and is centred on its height: 30.5 + 8, less
  // half of its own 1 point.
  EXPECT_EQ(canvas.drawn[1].rect, QRectF(47, 38, 363, 1));
  EXPECT_EQ(canvas.drawn[1].color, later.outline);
}
