// The single-chart document end to end: real fonts, real PDFs read back
// with QtPdf and libqpdf.
#include "print/chart_sheet.h"

#include "chordpro/chordpro_parser.h"
#include "print/chart_title_band.h"
#include "print/pdf_read_back.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/test_image.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Sections alternate, with even indexes as verses and odd ones as choruses, and each holds eight
// copies of one line. longChart(8) therefore gives 64 lyric lines with chords.
QString longChart(int sections) {
  QString text = u"{title: Blue Moon}\n"_s;
  for (int s = 0; s < sections; ++s) {
    text += s % 2 ? u"{start_of_chorus}\n"_s : u"{start_of_verse}\n"_s;
    for (int l = 0; l < 8; ++l) text += u"[G]Blue moon, you [Em]saw me standing [C]alone [D]\n"_s;
    text += s % 2 ? u"{end_of_chorus}\n"_s : u"{end_of_verse}\n"_s;
  }
  return text;
}

// The values are positional: after the parsed chart come title, artist, key, tempo and capo. The
// expected meta "Key G · 96 bpm · Capo 2" in the tests below comes from these, so a change here
// breaks them.
ChartSheetChart blueMoon(const QString& chart) {
  return {parseChordPro(chart), u"Blue Moon"_s, u"The Band"_s, u"G"_s, 96, 2, 0};
}

// Runs the build task to its end, so the tests can use the finished document like a plain return
// value.
PrintDocument build(const ChartSheetChart& chart, PrintChartOptions options = {}) {
  return test::runTask(buildChartSheet(chart, options));
}

// Each channel is compared by itself, so a tinted pixel fails even when its mean brightness
// matches the grey.
bool near(QRgb pixel, int grey, int tolerance = 2) {
  return std::abs(qRed(pixel) - grey) <= tolerance && std::abs(qGreen(pixel) - grey) <= tolerance &&
         std::abs(qBlue(pixel) - grey) <= tolerance;
}

}  // namespace

TEST(ChartSheetText, MetaFooterAndRule) {
  struct Case {
    int capo;
    std::optional<QString> key;
    std::optional<qint64> tempo;
    QString meta;
  };
  // A part without a value leaves no separator behind: capo 0 and a missing tempo reduce the line
  // to "Key G", and a key of blanks counts as no key at all.
  for (const auto& c : {Case{2, u"G"_s, 96, u"Key G · 96 bpm · Capo 2"_s}, Case{0, u"G"_s, std::nullopt, u"Key G"_s},
                        Case{0, u" "_s, std::nullopt, QString()}, Case{0, std::nullopt, 120, u"120 bpm"_s}}) {
    EXPECT_EQ(chartSheetMeta(c.capo, c.key, c.tempo), c.meta);
  }
  EXPECT_EQ(chartSheetFooter(u"Blue Moon"_s, 2, 3), u"Blue Moon - 2/3"_s);
  EXPECT_EQ(chartSheetTextRule(), QString(60, u'='));
  // A blank artist drops the " - " too, and an empty meta drops its whole line, leaving the title
  // and the blank line that ends the heading.
  EXPECT_EQ(chartSheetHeaderText(u"Blue Moon"_s, u"  "_s, QString()), u"Blue Moon\n\n"_s);
}

TEST(ChartSheet, GermanNotationShowsTheKeyInTheBand) {
  PrintChartOptions german;
  german.notation = ChordNotation::german;
  auto chart = blueMoon(u"[Bb]Hello\n"_s);
  // German notation writes B flat as B, so "Bb" must show as "Key B". Tempo and capo are cleared
  // so that the key is all the meta line holds.
  chart.key = u"Bb"_s;
  chart.tempo.reset();
  chart.capo = 0;
  const auto document = build(chart, german);
  EXPECT_TRUE(document.text->startsWith(u"Blue Moon - The Band\nKey B\n\n"_s)) << document.text->toStdString();
}

TEST(ChartSheet, ALongChartHasNumberedFootersAndTheBandOnItsFirstPageOnly) {
  PrintChartOptions options;
  // The three pages expected below hold for this size; another body size would move the page
  // breaks.
  options.bodySize = 12;
  const auto document = build(blueMoon(longChart(8)), options);
  ASSERT_EQ(document.pageCount, 3);
  const auto back = test::readBack(document.bytes);
  ASSERT_EQ(back.pageCount, 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QString text = back.pageTexts[i].trimmed();
    EXPECT_TRUE(text.endsWith(u"Blue Moon - %1/3"_s.arg(i + 1))) << text.right(40).toStdString();
    EXPECT_EQ(text.contains(u"Key G · 96 bpm · Capo 2"_s), i == 0);
    EXPECT_EQ(text.contains(u"The Band"_s), i == 0);
    // 612 - 28.8 is the Letter width less the right margin. The lyric lines have 37 characters,
    // about 266 pt at this size, so it is the footer that reaches this edge on each page.
    EXPECT_NEAR(back.textRight[size_t(i)], 612 - 28.8, 1);
  }
  EXPECT_EQ(document.minBodySize, 12);
  EXPECT_EQ(document.maxBodySize, 12);
  const auto fonts = test::embeddedFonts(document.bytes);
  // The names come back without their subset prefix. Further embedded fonts do not fail the test.
  for (const char* name : {"JetBrainsMono-Regular", "JetBrainsMono-Bold", "AtkinsonHyperlegible-Bold"}) {
    EXPECT_TRUE(fonts.count(name)) << name;
  }
  test::writeTestImage(test::renderPage(document.bytes, 0, 144), u"print", u"chart-sheet-page-1");
}

TEST(ChartSheet, AShortChartHasNoFooterAndAChartWithoutSectionsOnlyItsBand) {
  const auto one = build(blueMoon(u"[G]Blue moon\n"_s));
  EXPECT_EQ(one.pageCount, 1);
  EXPECT_FALSE(test::readBack(one.bytes).pageTexts[0].contains(u"1/1"_s));

  // A title alone gives a chart with no sections, which still prints one page with the band on it.
  const auto bare = build(blueMoon(u"{title: Blue Moon}\n"_s));
  EXPECT_EQ(bare.pageCount, 1);
  EXPECT_EQ(test::readBack(bare.bytes).pageTexts[0].simplified(), u"Blue Moon The Band Key G · 96 bpm · Capo 2"_s);

  const PrintFonts fonts = test::runTask(loadPrintFonts());
  // With body size 12 the title is 15 pt, and 6 + 1.24 * 15 = 24.6 pt is the band height that the
  // pixel positions in the next test start from.
  const ChartTitleBand band(std::nullopt, printMeasurementContext(), fonts, QString(), u"Blue Moon"_s, 12, 554.4);
  EXPECT_NEAR(band.height(), 6 + 1.24 * 15, 1e-6);
}

TEST(ChartSheet, BandShadingAndColumnRuleShowInThePixels) {
  const QString chart = u"{start_of_verse}\n[G]Blue moon\n[C]You saw me\n{end_of_verse}\n"_s;
  // Each set of options builds on the one before: the shaded page differs from the plain one in
  // its shading, and the column page adds both two columns and inline chords.
  PrintChartOptions plain;
  plain.bodySize = 12;
  PrintChartOptions shaded = plain;
  shaded.chordShading = true;
  PrintChartOptions columns = shaded;
  columns.columns = 2;
  columns.inlineChords = true;
  // 288 dpi is four pixels to a point, which is the factor 4 in the lambda `at`; the two must
  // change together.
  const auto plainPage = test::renderPage(build(blueMoon(chart), plain).bytes, 0, 288);
  const auto shadedPage = test::renderPage(build(blueMoon(chart), shaded).bytes, 0, 288);
  const auto columnPage = test::renderPage(build(blueMoon(chart), columns).bytes, 0, 288);
  test::writeTestImage(test::renderPage(build(blueMoon(longChart(3)), columns).bytes, 0, 144), u"print",
                       u"chart-sheet-two-columns-inline-shaded");
  const auto at = [](const QImage& page, double x, double y) { return page.pixel(int(x * 4), int(y * 4)); };
  // The band: grey ground and its black bar.
  EXPECT_TRUE(near(at(plainPage, 28.8 + 200, 28.8 + 2), 230));
  // The bar is 3 pt wide, so 1.5 pt in from the margin is its middle.
  EXPECT_TRUE(near(at(plainPage, 28.8 + 1.5, 28.8 + 12), 0));
  // Just right of the first chord's glyph, inside its shading box: label
  // 14.44 and the chord row's top space 2.04 below the 24.6 band.
  const double chordY = 28.8 + 24.6 + 14.44 + 2.04 + 6;
  // At 12 pt the chord G advances 7.2 pt, so 8.1 pt is 0.9 pt past it and the pixel shows the
  // shading, not the letter.
  EXPECT_TRUE(near(at(shadedPage, 28.8 + 8.1, chordY), 226)) << std::hex << at(shadedPage, 28.8 + 8.1, chordY);
  // The same point is white without shading, which proves that the grey above comes from that
  // option.
  EXPECT_TRUE(near(at(plainPage, 28.8 + 8.1, chordY), 255));
  // The column rule, only in two columns.
  const auto ruleNear = [&at](const QImage& page) {
    // 306 is the middle of the Letter width. Steps of 0.25 pt are one pixel each at this
    // resolution, so a thin rule is found wherever it lands within half a point.
    for (double x = 305.5; x <= 306.5; x += 0.25) {
      if (near(at(page, x, 28.8 + 24.6 + 10), 189)) return true;
    }
    return false;
  };
  EXPECT_TRUE(ruleNear(columnPage));
  EXPECT_FALSE(ruleNear(shadedPage));
}

TEST(ChartSheet, PlainTextIsTheCompactOneColumnTextWhateverIsPrinted) {
  // The 80 letters without a blank force a hard cut in the text.
  const QString chart =
      u"{start_of_verse}\n[G]Blue moon\n[C]You [D]saw me\n{end_of_verse}\n"_s + QString(80, u'w') + u"\n"_s;
  PrintChartOptions compact;
  compact.bodySize = 20;
  const auto text = *build(blueMoon(chart), compact).text;
  EXPECT_TRUE(text.startsWith(u"Blue Moon - The Band\nKey G · 96 bpm · Capo 2\n\n"_s)) << text.toStdString();
  EXPECT_TRUE(text.contains(u"G\nBlue moon\n"_s)) << text.toStdString();
  EXPECT_TRUE(text.endsWith(u"\n\n"_s));
  // The content is 554.4 pt wide and a character at 20 pt takes 12 pt, so 46 fit in a line. The 80
  // letters split into 46 and 34.
  for (const auto& line : text.split(u'\n')) EXPECT_LE(line.size(), 46) << line.toStdString();
  EXPECT_TRUE(text.contains(QString(46, u'w') + u'\n'));

  PrintChartOptions spaced = compact;
  spaced.lineSpacing = PrintLineSpacing::doubleSpaced;
  PrintChartOptions columns = compact;
  columns.columns = 2;
  // Line spacing and columns change the paper; the plain text must stay equal to that of the
  // compact one-column chart.
  EXPECT_EQ(*build(blueMoon(chart), spaced).text, text);
  EXPECT_EQ(*build(blueMoon(chart), columns).text, text);

  PrintChartOptions bracketed;
  bracketed.inlineChords = true;
  // Inline chords do change the text: the chord stands in brackets within the lyric instead of on
  // a line above it.
  EXPECT_TRUE(build(blueMoon(chart), bracketed).text->contains(u"[G]Blue moon\n"_s));
}
