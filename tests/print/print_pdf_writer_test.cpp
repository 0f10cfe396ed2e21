/*
 * Writes one two-page document with text, shapes, a clip and a lone surrogate, then examines it
 * from three sides. QtPdf gives back the page sizes, title and text, libqpdf the font
 * dictionaries, and a rendered page shows whether the clip held. The document is built once for
 * the whole suite, and the tests just read it, so their order does not matter. Positions and
 * strings used in both writing and checking are kept as constants above the writer code.
 */
#include "print/print_pdf_writer.h"

#include "print/print_document.h"
#include "print/print_fonts.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_image.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <gtest/gtest.h>
#include <QPdfDocument>
#include <QRegularExpression>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The first line holds sequences such as "->", "==" and "www" that a programming font may draw as
// ligatures; they must still read back as single characters. The second line needs the symbols
// font for its signs.
const QStringList kPageOneLines{u"[C]Hello [G]world e|---3---| -> == != www"_s, u"Sym: ♭ ♮ ♯ ★ 😀 end"_s,
                                u"Blue Moon · Key G"_s};
// The sans line is drawn larger than this clip: its right part must leave no ink.
const QRectF kClip(72, 300, 120, 40);

QByteArray writeTestDocument() {
  const PrintFonts fonts = test::runTask(loadPrintFonts());
  const auto context = printMeasurementContext();
  // Fonts are listed in order of preference, so the symbols font serves the characters that the
  // mono font lacks.
  const PrintTextStyle mono{{fonts.mono, fonts.symbols}, 12, 0, {}};
  const PrintTextStyle sansBold{{fonts.sansBold, fonts.symbols}, 24, 0, PrintColor{0.1, 0.2, 0.5}};

  const auto writer = makePrintPdfWriter(u"Blue Moon – Test"_s);
  const auto letter = PrintPageFormat::letter();
  writer->beginPage(letter.width, letter.height);
  writer->drawText(printedText(context, kPageOneLines[0], mono), QRectF(72, 72, 468, 20));
  writer->drawText(printedText(context, kPageOneLines[1], mono), QRectF(72, 100, 468, 20));
  writer->fillRect(QRectF(72, 140, 100, 30), PrintColor::grey(0.85));
  writer->strokeRect(QRectF(200, 140, 100, 30), PrintColor{0.8, 0.1, 0.1}, 1);
  writer->fillRoundedRect(QRectF(72, 190, 140, 30), 6, PrintColor{0.9, 0.95, 1});
  writer->strokeRoundedRect(QRectF(72, 190, 140, 30), 6, PrintColor{0.2, 0.4, 0.8}, 1);
  writer->fillCircle(QPointF(260, 205), 15, PrintColor{0.1, 0.6, 0.3});
  writer->drawLine(QPointF(72, 240), QPointF(540, 240), PrintColor::grey(0.5), 0.5);
  writer->pushClip(kClip);
  // The clip doubles as the text box. At 24 pt the line is wider than its 120 pt, so there is
  // something to cut off.
  writer->drawText(printedText(context, kPageOneLines[2], sansBold), kClip);
  writer->popClip();
  const auto a4 = PrintPageFormat::a4();
  // A different format on the second page shows that each page keeps its own size.
  writer->beginPage(a4.width, a4.height);
  writer->drawText(printedText(context, u"Page two"_s, mono), QRectF(72, 72, 300, 20));
  // A lone surrogate must not make cairo refuse the text (and all after it).
  writer->drawText(printedText(context, u"lone "_s + QChar(0xD83D) + u" end"_s, mono), QRectF(72, 100, 300, 20));
  EXPECT_EQ(writer->pageCount(), 2);
  return writer->finish();
}

// Line breaks and repeated blanks from the text extraction become one blank, so the lines can be
// compared when joined by blanks.
QString collapsed(const QString& text) { return text.simplified(); }

struct EmbeddedFont {
  std::string baseFont;
  bool hasFontFile2 = false;
  std::string toUnicode;
};

// Copies what the tests need out of the first page's fonts, because the libqpdf objects end with
// this function.
std::vector<EmbeddedFont> pageOneFonts(const QByteArray& bytes) {
  QPDF pdf;
  pdf.processMemoryFile("written", bytes.constData(), size_t(bytes.size()));
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  std::vector<EmbeddedFont> out;
  auto fontDict = pages.at(0).getAttribute("/Resources", false).getKey("/Font");
  for (const auto& key : fontDict.getKeys()) {
    auto font = fontDict.getKey(key);
    EmbeddedFont embedded;
    embedded.baseFont = font.getKey("/BaseFont").getName();
    // A composite (Type0) font keeps its descriptor on its descendant font, a simple font on
    // itself.
    auto descriptor = font.getKey("/Subtype").getName() == "/Type0"
                          ? font.getKey("/DescendantFonts").getArrayItem(0).getKey("/FontDescriptor")
                          : font.getKey("/FontDescriptor");
    embedded.hasFontFile2 = descriptor.getKey("/FontFile2").isStream();
    auto map = font.getKey("/ToUnicode");
    if (map.isStream()) {
      // The stream is decompressed at this level, so the map can be searched as text.
      auto data = map.getStreamData(qpdf_dl_generalized);
      embedded.toUnicode.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    out.push_back(embedded);
  }
  return out;
}

}  // namespace

class PrintPdfWriterTest : public ::testing::Test {
 protected:
  // Built once before the first test of the suite and deleted after the last.
  static void SetUpTestSuite() { bytes_ = new QByteArray(writeTestDocument()); }
  static void TearDownTestSuite() {
    delete bytes_;
    bytes_ = nullptr;
  }
  static const QByteArray& bytes() { return *bytes_; }

 private:
  static QByteArray* bytes_;
};

QByteArray* PrintPdfWriterTest::bytes_ = nullptr;

TEST_F(PrintPdfWriterTest, PagesKeepTheirSizesTitleAndExactText) {
  test::TempDir dir;
  const QString file = dir.write(u"written.pdf"_s, bytes());
  QPdfDocument document;
  ASSERT_EQ(document.load(file), QPdfDocument::Error::None);
  ASSERT_EQ(document.pageCount(), 2);
  EXPECT_NEAR(document.pagePointSize(0).width(), 612, 0.01);
  EXPECT_NEAR(document.pagePointSize(0).height(), 792, 0.01);
  // A4 is 210 x 297 mm, which at 72 points to the inch is 595.2756 x 841.8898.
  EXPECT_NEAR(document.pagePointSize(1).width(), 595.2756, 0.01);
  EXPECT_NEAR(document.pagePointSize(1).height(), 841.8898, 0.01);
  EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Title).toString(), u"Blue Moon – Test"_s);
  const QString text = collapsed(document.getAllText(0).text());
  // The whole page text must match, so the shapes may add nothing and the three lines must come
  // back in the order they were drawn.
  EXPECT_EQ(text, kPageOneLines.join(u' '));
  // The emoji is one character made of two UTF-16 units and must come back as that pair.
  EXPECT_TRUE(text.contains(QString::fromUtf16(u"\xD83D\xDE00")));
  // The lone surrogate comes back as the replacement character, and the "end" after it shows that
  // the rest of the line was kept.
  EXPECT_EQ(collapsed(document.getAllText(1).text()), u"Page two lone \uFFFD end"_s);
}

TEST_F(PrintPdfWriterTest, EveryFontIsAnEmbeddedSubsetWithItsUnicodeMap) {
  const auto fonts = pageOneFonts(bytes());
  // At least the mono, the bold sans and the symbols font; the count may be higher if a font is
  // split into several subsets.
  ASSERT_GE(fonts.size(), 3u);
  // The name of a subset starts with six capitals and a plus sign.
  const QRegularExpression subsetName(u"^/[A-Z]{6}\\+"_s);
  const EmbeddedFont* symbols = nullptr;
  for (const auto& font : fonts) {
    const QString name = QString::fromStdString(font.baseFont);
    EXPECT_TRUE(subsetName.match(name).hasMatch()) << font.baseFont;
    EXPECT_TRUE(font.hasFontFile2) << font.baseFont;
    EXPECT_FALSE(font.toUnicode.empty()) << font.baseFont;
    // The pointer stays valid because `fonts` is not changed after this.
    if (name.contains(u"QuorvellaPrintSymbols")) symbols = &font;
  }
  // Must stop the test here, as the pointer is used below.
  ASSERT_TRUE(symbols);
  const QString map = QString::fromStdString(symbols->toUnicode).toUpper();
  // The map writes characters as UTF-16 in hex, so the emoji U+1F600 appears as its surrogate
  // pair. Upper case makes the search independent of how the digits were written.
  EXPECT_TRUE(map.contains(u"<D83DDE00>"_s)) << symbols->toUnicode;
  EXPECT_TRUE(map.contains(u"<2605>"_s)) << symbols->toUnicode;
  EXPECT_TRUE(map.contains(u"<266E>"_s)) << symbols->toUnicode;
}

TEST_F(PrintPdfWriterTest, ClippedTextLeavesNoInkOutsideItsClip) {
  test::TempDir dir;
  QPdfDocument document;
  ASSERT_EQ(document.load(dir.write(u"written.pdf"_s, bytes())), QPdfDocument::Error::None);
  // Two pixels to a point, which is why the clip is scaled by 2 below.
  const QImage page = document.render(0, QSize(1224, 1584));
  ASSERT_EQ(page.size(), QSize(1224, 1584));
  test::writeTestImage(page, u"print", u"writer-page-1");
  // The page is rendered on a transparent ground.
  const auto inkAt = [&page](int x, int y) {
    const QRgb pixel = page.pixel(x, y);
    // The alpha test is needed because a transparent pixel can have black as its colour and would
    // otherwise count as ink.
    return qAlpha(pixel) > 64 && qGray(pixel) < 200;
  };
  int inside = 0;
  int outside = 0;
  const QRect clip =
      QRect(int(kClip.left() * 2), int(kClip.top() * 2), int(kClip.width() * 2), int(kClip.height() * 2));
  // The scan goes 20 pixels above and below the clip and, at 700 pixels, far past its width of
  // 240, where the cut part of the line would lie.
  for (int y = clip.top() - 20; y < clip.bottom() + 20; ++y) {
    for (int x = clip.left(); x < clip.left() + 700; ++x) {
      if (!inkAt(x, y)) continue;
      // One pixel around the clip still counts as inside, since smoothing can tint the pixels at
      // its edge.
      if (clip.adjusted(-1, -1, 1, 1).contains(x, y)) {
        ++inside;
      } else {
        ++outside;
      }
    }
  }
  // Without ink inside, a page on which the text was never drawn would pass the check for none
  // outside.
  EXPECT_GT(inside, 200);
  EXPECT_EQ(outside, 0);
}
