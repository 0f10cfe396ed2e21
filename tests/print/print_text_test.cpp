/*
 * Checks how a string becomes a line for print: characters are folded to printable ones, the text
 * is cut to a width, and each code point gets a font and a position. Both shared fonts advance by
 * half the size, so expected widths are plain sums, 5 points a code point at size 10. Measuring,
 * fitting and placing have to agree on letter spacing, or a line that was measured to fit would be
 * cut.
 */
#include "print/print_text.h"

#include "core/errors.h"
#include "fakes/fixed_advance_font.h"
#include "print/printable_text.h"
#include "print/recording_canvas.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

const PrintFontPtr kLatin = test::fixedAdvanceFont(u"A"_s, {{0x20, 0xFF}});
const PrintFontPtr kSymbols = test::fixedAdvanceFont(u"S"_s, {{0x2605, 0x2605}, {0x1F600, 0x1F600}});

PrintTextStyle styleOf(std::vector<PrintFontPtr> fonts, double size = 10, double letterSpacing = 0) {
  return PrintTextStyle{std::move(fonts), size, letterSpacing, {}};
}

// Each run as its font's family and its text.
QStringList runsOf(const PrintedLine& line) {
  QStringList out;
  for (const auto& run : line.runs) {
    QString text;
    for (const auto& glyph : run.glyphs) {
      const char32_t cp = glyph.codePoint;
      text += QString::fromUcs4(&cp, 1);
    }
    out << run.font->metrics.family() + u':' + text;
  }
  return out;
}

}  // namespace

TEST(PrintableLatin1, TypographicFormsBecomeAsciiAndControlsBlanks) {
  EXPECT_EQ(printableLatin1(u"‘It’s’ – “x” … a\tb\nc\u00A0d\u2212e"_s), u"'It's' - \"x\" ... a b c d-e"_s);
  EXPECT_EQ(
      printableLatin1(u"\u201A\u201B\u2032|\u201E\u2033|\u2010\u2011\u2012\u2014|\u2007\u2009\u202F|\u0001\u001F\r"_s),
      u"'''|\"\"|----|   |   "_s);
  for (const QString& kept : {u"é€中"_s, u"😀"_s, QString(QChar(0xD83D)) + u"x"_s, QString()}) {
    EXPECT_EQ(printableLatin1(kept), kept);
  }
}

TEST(FitPrintedText, ShortensToWholeCodePointsWithDots) {
  const auto context = printMeasurementContext();
  const auto style = styleOf({kLatin});  // 5 points per code point
  // The dots take 15 points. At 24 that leaves 9, enough for one letter; at 30 "ab " fits and its
  // trailing blank is dropped. Dots wider than the limit still come back whole, and a limit of
  // zero or less means no cutting, though the tab is still folded.
  struct Case {
    QString text;
    double width;
    QString fitted;
  } cases[] = {
      {u"Hello"_s, 25, u"Hello"_s}, {u"Hello"_s, 24, u"H..."_s}, {u"ab cdef"_s, 30, u"ab..."_s},
      {u"Hello"_s, 10, u"..."_s},   {u"Hello"_s, 0, u"Hello"_s}, {u"Hel\tlo"_s, -1, u"Hel lo"_s},
      {u"😀😀😀😀😀"_s, 21, u"😀..."_s},  {QString(), 10, QString()},  {u"a…"_s, 100, u"a..."_s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fitPrintedText(context, style, c.text, c.width), c.fitted) << c.text.toStdString() << " at " << c.width;
  }
}

TEST(PrintedText, EachCodePointTakesTheFirstFontThatHasIt) {
  const auto context = printMeasurementContext();
  const auto style = styleOf({kLatin, kSymbols});
  EXPECT_EQ(runsOf(printedText(context, u"x★y"_s, style)), (QStringList{u"A:x"_s, u"S:★"_s, u"A:y"_s}));
  EXPECT_EQ(runsOf(printedText(context, u"x😀"_s, style)), (QStringList{u"A:x"_s, u"S:😀"_s}));
  // Neither font has this character, so it stays in the first font's run instead of starting
  // another.
  EXPECT_EQ(runsOf(printedText(context, u"x中"_s, style)), (QStringList{u"A:x中"_s}));
  EXPECT_EQ(runsOf(printedText(context, u"Hello world"_s, style)), (QStringList{u"A:Hello world"_s}));
  // A lone surrogate is the first font's missing glyph and U+FFFD in the text.
  const auto lone = printedText(context, QString(QChar(0xDE00)) + u"a"_s, style);
  ASSERT_EQ(lone.runs.size(), 1u);
  EXPECT_EQ(lone.runs[0].glyphs[0].id, 0u);
  EXPECT_EQ(lone.runs[0].glyphs[0].codePoint, 0xFFFDu);

  // Spacing falls between glyphs, not after the last: five advances of 5 and four gaps of 1.2 make
  // 29.8. At 29.7 "VE..." is just as wide and fails too, which leaves "V..." at 23.6.
  EXPECT_DOUBLE_EQ(measurePrintedText(context, styleOf({kLatin}, 10, 1.2), u"VERSE"_s), 25 + 4.8);
  const auto spaced = printedText(context, u"VERSE"_s, styleOf({kLatin}, 10, 1.2));
  EXPECT_DOUBLE_EQ(spaced.width, 29.8);
  EXPECT_DOUBLE_EQ(spaced.runs[0].glyphs[4].x, 4 * 6.2);
  EXPECT_EQ(fitPrintedText(context, styleOf({kLatin}, 10, 1.2), u"VERSE"_s, 29.8), u"VERSE"_s);
  EXPECT_EQ(fitPrintedText(context, styleOf({kLatin}, 10, 1.2), u"VERSE"_s, 29.7), u"V..."_s);
}

TEST(PrintedText, ALineIsAsHighAsItsTallestFontAndCentredInItsBox) {
  const auto tall = test::fixedAdvanceFont(u"T"_s, {{0x2605, 0x2605}}, 0.5, 1.5, -0.5);
  const auto context = printMeasurementContext();
  const auto plain = printedText(context, u"ab"_s, styleOf({kLatin, tall}));
  // The tall font counts only where a glyph uses it: 20 points with the star, 10 without, though
  // both styles list it.
  EXPECT_DOUBLE_EQ(plain.height, 10);
  const auto mixed = printedText(context, u"a★"_s, styleOf({kLatin, tall}));
  EXPECT_DOUBLE_EQ(mixed.height, 20);

  test::RecordingCanvas canvas;
  canvas.drawText(plain, QRectF(0, 100, 50, 20));
  // A line of 10 in a box of 20 leaves 5 above it, and the baseline lies 8 below the line's top.
  EXPECT_DOUBLE_EQ(canvas.texts.at(0).baseline, 100 + 5 + 8);
}

TEST(PrintedText, AStyleWithoutAnyFontIsRefused) {
  const auto context = printMeasurementContext();
  EXPECT_THROW(measurePrintedText(context, PrintTextStyle{}, u"x"_s), StateError);
  const PrintContext withFont{styleOf({kLatin})};
  // The context lends its font but not its size: at its 10 points the two letters would measure
  // 10.
  EXPECT_DOUBLE_EQ(measurePrintedText(withFont, PrintTextStyle{}, u"xy"_s), 12);  // the default style's size 12
}
