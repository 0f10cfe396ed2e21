/*
 * Checks text measurement mostly against itself: widths are compared as ratios, lower bounds or
 * rounded values, so that the tests need no exact glyph widths, and an empty text must be 0 with
 * and without rounding.
 */
#include "ui/metrics/text_width.h"

#include "support/test_image.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <cmath>

using namespace qv;

namespace {

QFont dejaVu(qreal pointSize) {
  QFont font = test::testFont(12);
  font.setPointSizeF(pointSize);
  return font;
}

}  // namespace

TEST(MeasureTextWidth, AnEmptyTextIsZeroWide) {
  EXPECT_EQ(measureTextWidth(QString(), dejaVu(10)), 0);
  EXPECT_EQ(measureTextWidth(QString(), dejaVu(10), TextScaler::none(), true), 0);
}

TEST(MeasureTextWidth, WholePixelsRoundUp) {
  EXPECT_EQ(toWholePixels(7.3), 8);
  EXPECT_EQ(toWholePixels(8.0), 8);
  EXPECT_EQ(toWholePixels(0), 0);

  // A fractional size makes a fractional raw width likely, so that rounding up has something to
  // do.
  const QFont font = dejaVu(10.3);
  const qreal raw = measureTextWidth(QStringLiteral("W"), font);
  EXPECT_GT(raw, 0);
  EXPECT_EQ(measureTextWidth(QStringLiteral("W"), font, TextScaler::none(), true), std::ceil(raw));
}

TEST(MeasureTextWidth, FollowsTheTextAndTheScaler) {
  const QFont font = dejaVu(12);
  const qreal one = measureTextWidth(QStringLiteral("Chorus"), font);
  EXPECT_GT(measureTextWidth(QStringLiteral("Chorus 2"), font), one);
  // No width limit: a long text stays on one line.
  const QString longText = QStringLiteral("Verse ").repeated(200);
  EXPECT_GT(measureTextWidth(longText, font), 150 * one);
  const qreal doubled = measureTextWidth(QStringLiteral("Chorus"), font, TextScaler{2});
  EXPECT_NEAR(doubled / one, 2.0, 0.05);

  // setPixelSize leaves the font with a point size of -1, so the scaler has to handle pixel sizes
  // as well as point sizes.
  QFont pixels = font;
  pixels.setPixelSize(14);
  EXPECT_NEAR(measureTextWidth(QStringLiteral("Bridge"), pixels, TextScaler{2}) /
                  measureTextWidth(QStringLiteral("Bridge"), pixels),
              2.0, 0.05);
}
