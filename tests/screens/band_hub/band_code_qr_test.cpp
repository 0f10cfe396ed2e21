// The invite card's QR symbol against libqrencode's own matrix.

#include "screens/band_hub/band_code_qr.h"
#include "band/join_links.h"
#include "support/test_image.h"

#include <gtest/gtest.h>
#include <qrencode.h>
#include <QImage>
#include <QPainter>

namespace qv::test {
namespace {

// The grid the encoder gives for `text` at level L in the smallest
// version, read independently of the view's own conversion.
std::vector<std::vector<bool>> encoderGrid(const QString& text) {
  QRcode* symbol = QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
  EXPECT_NE(symbol, nullptr);
  std::vector<std::vector<bool>> grid(symbol->width, std::vector<bool>(symbol->width));
  for (int y = 0; y < symbol->width; ++y)
    for (int x = 0; x < symbol->width; ++x) grid[y][x] = symbol->data[y * symbol->width + x] & 1;
  QRcode_free(symbol);
  return grid;
}

bool isBlack(QRgb pixel) { return qRed(pixel) < 64 && qGreen(pixel) < 64 && qBlue(pixel) < 64; }
bool isWhite(QRgb pixel) { return qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240; }

TEST(BandCodeQr, DrawsTheEncodersModulesOfTheJoinLinkInsideTheQuietZoneAndMargin) {
  for (const QString& code : {QStringLiteral("K7MPQ4"), QStringLiteral("ZZ9X2A")}) {
    const QString link = bandJoinUrl(code);
    const std::vector<std::vector<bool>> expected = encoderGrid(link);
    const int side = static_cast<int>(expected.size());
    BandCodeQr view(link);
    ASSERT_EQ(view.size(), QSize(128, 128));
    ASSERT_EQ(view.modules().side, side);
    for (qreal ratio : {1.0, 2.0}) {
      QImage image(QSize(128, 128) * ratio, QImage::Format_RGB32);
      image.setDevicePixelRatio(ratio);
      image.fill(Qt::red);
      view.render(&image);
      if (ratio == 1.0 && code == u"K7MPQ4") writeTestImage(image, u"band_hub", u"invite_qr");
      // Every module's centre shows the encoder's colour.
      int mismatches = 0;
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          const QPointF centre = bandCodeQrModuleRect(QRectF(0, 0, 128, 128), side, x, y).center() * ratio;
          const QRgb pixel = image.pixel(centre.toPoint());
          if ((expected[y][x] ? isBlack(pixel) : isWhite(pixel)) == false) ++mismatches;
        }
      }
      EXPECT_EQ(mismatches, 0) << code.toStdString() << " at ratio " << ratio;
      // The margin and the quiet zone (16 px in all) are white on every edge.
      for (int i = 0; i < 128; ++i) {
        for (int edge : {0, 15, 112, 127}) {
          EXPECT_TRUE(isWhite(image.pixel(QPointF(QPointF(i, edge) * ratio).toPoint()))) << i << "," << edge;
          EXPECT_TRUE(isWhite(image.pixel(QPointF(QPointF(edge, i) * ratio).toPoint()))) << edge << "," << i;
        }
      }
    }
    // The symbol fills the 96 px inside the quiet zone.
    const QRectF first = bandCodeQrModuleRect(QRectF(0, 0, 128, 128), side, 0, 0);
    const QRectF last = bandCodeQrModuleRect(QRectF(0, 0, 128, 128), side, side - 1, side - 1);
    EXPECT_EQ(first.topLeft(), QPointF(16, 16));
    EXPECT_EQ(last.bottomRight(), QPointF(112, 112));
  }
}

TEST(BandCodeQr, TextTooLongForAnySymbolDrawsOnlyTheWhiteSquare) {
  const QString huge(4000, QLatin1Char('x'));
  EXPECT_EQ(qrModulesOf(huge).side, 0);
  BandCodeQr view(huge);
  QImage image(view.size(), QImage::Format_RGB32);
  image.fill(Qt::red);
  view.render(&image);
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7) ASSERT_TRUE(isWhite(image.pixel(x, y)));
}

}  // namespace
}  // namespace qv::test
