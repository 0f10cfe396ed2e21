// The title band with the fixed-advance fonts (0.5 em, lines of 1.0 em) on
// the Letter content width.
#include "print/chart_title_band.h"

#include "print/print_test_fonts.h"
#include "print/recording_canvas.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

using test::kLetterContentWidth;

// With every advance at half an em, the tests can work out widths by hand: a character of a 15 pt
// title takes 7.5 pt.
ChartTitleBand bandOf(const QString& title, const std::optional<QString>& artist, const QString& meta,
                      double bodySize = 12) {
  return ChartTitleBand(artist, printMeasurementContext(), test::fixedPrintFonts(), meta, title, bodySize,
                        kLetterContentWidth);
}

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

// Takes the first span of each line, so an artist or meta that shares a line with the title does
// not show up here.
std::vector<QString> lineTexts(const ChartTitleBand& band) {
  std::vector<QString> out;
  for (const auto& line : band.lines()) out.push_back(textOf(line.spans.front().text));
  return out;
}

}  // namespace

TEST(ChartTitleBand, TitleSizeGrowsWithTheBodyButNeverBelowFifteen) {
  for (const auto& [s, size] : std::vector<std::pair<double, double>>{{12, 15}, {14, 16}, {16, 18}}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(bandOf(u"Blue Moon"_s, std::nullopt, QString(), s).lines().front().spans.front().text.size, size);
  }
}

TEST(ChartTitleBand, ShortTitleArtistAndMetaShareOneLineWithTheMetaFlushRight) {
  const auto band = bandOf(u"Blue Moon"_s, u"The Band"_s, u"Key G · 96 bpm"_s);
  ASSERT_EQ(band.lines().size(), 1u);
  const auto& spans = band.lines()[0].spans;
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(textOf(spans[1].text), u"The Band"_s);
  // The nine characters of the title take 9 * 7.5 = 67.5 pt, and the artist follows after a gap of
  // 6.
  EXPECT_DOUBLE_EQ(spans[1].x, 67.5 + 6);
  EXPECT_EQ(textOf(spans[2].text), u"Key G · 96 bpm"_s);
  // Spans are placed from the text area, which starts 9 pt inside the band. The meta's 14
  // characters take 5 pt each, so it starts 70 pt before its right end at 551.4.
  EXPECT_NEAR(9 + spans[2].x, 481.4, 1e-9);
  EXPECT_NEAR(9 + spans[2].x + spans[2].text.width, kLetterContentWidth - 3, 1e-9);
  // One 15 pt title line plus 3 pt above and below.
  EXPECT_DOUBLE_EQ(band.height(), 21);
}

TEST(ChartTitleBand, LongTitlesWrapAtBlanksOrInsideAWordAndTheArtistGetsItsOwnLine) {
  const QString a(40, u'a');
  const QString b(40, u'b');
  // The title needs 81 * 7.5 = 607.5 pt, more than the text area holds, so it breaks at the blank.
  const auto wrapped = bandOf(a + u' ' + b, u"X"_s, u"Key G"_s);
  EXPECT_EQ(lineTexts(wrapped), (std::vector<QString>{a, b, u"X"_s}));
  EXPECT_EQ(wrapped.lines()[0].spans.size(), 2u) << "the meta stays on the first line";
  // Two title lines of 15 and an artist line of 10, plus the 6 pt of padding.
  EXPECT_DOUBLE_EQ(wrapped.height(), 46);

  const auto word = bandOf(QString(100, u'x'), std::nullopt, QString());
  // The text area is 554.4 - 12 = 542.4 pt wide, room for 72 characters of 7.5 pt; a word longer
  // than that is cut hard.
  EXPECT_EQ(lineTexts(word), (std::vector<QString>{QString(72, u'x'), QString(28, u'x')}));

  const auto wide = bandOf(u"Title"_s + QString(80, u't'), QString(200, u'w'), QString());
  const QString artist = lineTexts(wide).back();
  // Unlike the title, an artist that is too long is not wrapped: it stays on one line and ends in
  // dots.
  EXPECT_TRUE(artist.endsWith(u"..."_s)) << artist.toStdString();
  EXPECT_LE(wide.lines().back().spans.front().text.width, kLetterContentWidth - 12);

  // A blank title still yields one line with empty text, so callers can rely on a first line.
  EXPECT_EQ(lineTexts(bandOf(u"   "_s, std::nullopt, QString())), std::vector<QString>{QString()});
}

TEST(ChartTitleBand, DrawsTheGreyStripItsBarAndTheLinesInsideTheTextArea) {
  const auto band = bandOf(QString(40, u'a') + u' ' + QString(40, u'b'), u"X"_s, u"Key G"_s);
  test::RecordingCanvas canvas;
  // An origin away from zero shows that each part is placed relative to it.
  band.build(canvas, QPointF(10, 20));
  const auto fills = canvas.of(u"fillRect");
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].rect, QRectF(10, 20, kLetterContentWidth, 46));
  EXPECT_EQ(fills[0].color, PrintColor::grey(230 / 255.0));
  EXPECT_EQ(fills[1].rect, QRectF(10, 20, 3, 46));
  EXPECT_EQ(fills[1].color, PrintColor{});
  EXPECT_EQ(canvas.of(u"clip").front().rect, QRectF(10, 20, kLetterContentWidth, 46));
  // In drawing order these are the first title line, the meta on that line, the second title line
  // and the artist.
  ASSERT_EQ(canvas.texts.size(), 4u);
  // The text starts 9 pt right of the origin and 3 pt below it. The next lines follow at 38 and
  // 53, one title line of 15 pt apart.
  EXPECT_EQ(canvas.texts[0].box.topLeft(), QPointF(19, 23));
  EXPECT_EQ(canvas.texts[2].box.topLeft(), QPointF(19, 38));
  EXPECT_EQ(canvas.texts[3].box.topLeft(), QPointF(19, 53));
  EXPECT_EQ(canvas.texts[3].color, PrintColor::grey(102 / 255.0));
  // The clip must be undone at the end, or whatever is drawn after the band would be cut to its
  // box.
  EXPECT_EQ(canvas.shapes.back(), u"unclip"_s);
}
