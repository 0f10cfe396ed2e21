// The capo and transpose glyphs painted into images at two sizes.

#include "screens/chart_view/chart_glyph_icons.h"
#include "support/test_image.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

namespace qv {
namespace {

template <class Painter>
QImage paintedGlyph(const Painter& painter, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so without this fill the alpha that glyphInkAt reads
  // outside the strokes would be arbitrary.
  image.fill(Qt::transparent);
  QPainter p(&image);
  painter.paint(p, size);
  return image;
}

bool glyphInkAt(const QImage& image, double x, double y) {
  const double scale = image.width() / 24.0;
  return qAlpha(image.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale))) > 128;
}

TEST(ChartGlyphIcons, TheCapoCrossesFourStrings) {
  for (const int size : {24, 48}) {
    SCOPED_TRACE(size);
    const QImage image = paintedGlyph(CapoIconPainter(Qt::black), size);
    qv::test::writeTestImage(image, u"ui/chart_view", QStringLiteral("capo_icon_%1").arg(size));
    for (const double x : {5.0, 9.67, 14.33, 19.0}) EXPECT_TRUE(glyphInkAt(image, x, 16)) << x;
    EXPECT_FALSE(glyphInkAt(image, 7.3, 16)) << "between two strings";
    EXPECT_TRUE(glyphInkAt(image, 12, 8.3)) << "the capo bar";
    // The same x is blank at height 16 and inked here, which tells the bar from the strings: 7.3
    // lies about midway between the strings at 5 and 9.67.
    EXPECT_TRUE(glyphInkAt(image, 7.3, 8.3)) << "the bar spans the strings";
    EXPECT_FALSE(glyphInkAt(image, 12, 2)) << "above the strings";
  }
}

TEST(ChartGlyphIcons, TheTransposeGlyphIsANoteBesideASharp) {
  for (const int size : {24, 48}) {
    SCOPED_TRACE(size);
    const QImage image = paintedGlyph(TransposeIconPainter(Qt::black), size);
    qv::test::writeTestImage(image, u"ui/chart_view", QStringLiteral("transpose_icon_%1").arg(size));
    EXPECT_TRUE(glyphInkAt(image, 6.5, 8)) << "the stem";
    EXPECT_TRUE(glyphInkAt(image, 15.3, 7)) << "the sharp's first vertical";
    EXPECT_TRUE(glyphInkAt(image, 18.7, 17)) << "the sharp's second vertical";
    EXPECT_FALSE(glyphInkAt(image, 2, 2));
  }
}

// Both painter types are asked with an equal and with a different colour, so a shouldRepaint with
// a constant answer fails either way.
TEST(ChartGlyphIcons, APainterRepaintsOnlyOnANewColour) {
  EXPECT_FALSE(CapoIconPainter(Qt::red).shouldRepaint(CapoIconPainter(Qt::red)));
  EXPECT_TRUE(CapoIconPainter(Qt::red).shouldRepaint(CapoIconPainter(Qt::blue)));
  EXPECT_FALSE(TransposeIconPainter(Qt::red).shouldRepaint(TransposeIconPainter(Qt::red)));
  EXPECT_TRUE(TransposeIconPainter(Qt::green).shouldRepaint(TransposeIconPainter(Qt::red)));
}

}  // namespace
}  // namespace qv
