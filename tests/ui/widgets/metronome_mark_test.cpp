#include "ui/widgets/metronome_mark.h"

#include "support/test_image.h"
#include "ui/theme/icon_theme.h"
#include "ui/widgets/keyline_mark.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

namespace qv::test {
namespace {

// The mark drawn 10 times its design grid.
QImage drawnMark(bool filled) {
  QImage image(133, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  MetronomePainter{Qt::black, filled}.paint(painter, QSizeF(132.4, 200));
  painter.end();
  return image;
}

int alphaAtGrid(const QImage& image, double x, double y) {
  return qAlpha(image.pixel(static_cast<int>(x * 10), static_cast<int>(y * 10)));
}

TEST(MetronomeMarkTest, TheFormsSwapTheRodAndTheHollowOfTheBody) {
  const QImage outline = drawnMark(false);
  const QImage filled = drawnMark(true);
  // On the rod inside the body: drawn in the outline, a gap in the filled.
  EXPECT_EQ(alphaAtGrid(outline, 6.975, 13.65), 255);
  EXPECT_EQ(alphaAtGrid(filled, 6.975, 13.65), 0);
  // In the body beside the rod: hollow in the outline, solid when filled.
  EXPECT_EQ(alphaAtGrid(outline, 3.5, 12), 0);
  EXPECT_EQ(alphaAtGrid(filled, 3.5, 12), 255);
  // The rod above the body is solid in both.
  EXPECT_EQ(alphaAtGrid(outline, 12.4, 0.6), 255);
  EXPECT_EQ(alphaAtGrid(filled, 12.4, 0.6), 255);
  // The outline's base bar runs wider than the filled form's gap.
  EXPECT_EQ(alphaAtGrid(outline, 1.2, 16), 255);
  EXPECT_EQ(alphaAtGrid(filled, 1.2, 16), 255);
  EXPECT_EQ(alphaAtGrid(filled, 5, 16), 0);
  writeTestImage(outline, u"ui/widgets", u"metronome_mark_outline");
  writeTestImage(filled, u"ui/widgets", u"metronome_mark_filled");
}

TEST(MetronomeMarkTest, WithoutAColourTheMarkTakesTheAmbientIconColour) {
  QWidget host;
  new IconThemeScope(&host, {std::nullopt, QColor(Qt::red)});
  auto* mark = new MetronomeMark(false, 24, std::nullopt, &host);
  EXPECT_EQ(mark->painter().color, QColor(Qt::red));
  EXPECT_EQ(mark->size(), QSize(24, 24));
  auto* given = new MetronomeMark(true, std::nullopt, QColor(Qt::blue), &host);
  EXPECT_EQ(given->painter().color, QColor(Qt::blue));
  EXPECT_TRUE(given->painter().filled);
  EXPECT_EQ(given->resolvedSize(), 24);
  const KeylineMark* frame = mark->findChild<KeylineMark*>();
  ASSERT_NE(frame, nullptr);
  EXPECT_NEAR(frame->drawingBox().height(), 20, 1e-9);
  EXPECT_NEAR(frame->drawingBox().width(), 13.24, 1e-9);
}

}  // namespace
}  // namespace qv::test
