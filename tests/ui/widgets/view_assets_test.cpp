/*
 * Confirms that every path listed by allViewAssets() exists and decodes, then draws the SVG ones
 * on a sheet to be judged by eye. Both tests start from that same list, so an asset added to it is
 * covered without a change here.
 */
#include "ui/widgets/view_assets.h"

#include "support/test_image.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

using namespace qv;
using namespace Qt::StringLiterals;

TEST(ViewAssets, EveryAssetTheViewsLoadIsThereAndDecodes) {
  for (const QString& asset : allViewAssets()) {
    SCOPED_TRACE(asset.toStdString());
    ASSERT_TRUE(QFile::exists(asset));
    if (asset.endsWith(u".svg")) {
      EXPECT_TRUE(QSvgRenderer(asset).isValid());
    } else {
      EXPECT_FALSE(QImage(asset).isNull());
    }
  }
  // Side 20 at a scale of 2 gives 40x40 device pixels.
  const QImage icon = viewIconPixmap(ViewIcon::errorOutline, 20, Qt::red, 2).toImage();
  EXPECT_EQ(icon.size(), QSize(40, 40));
  // One pixel of the exact colour is enough: antialiased edges blend, so most matches come from
  // fully covered pixels.
  bool tinted = false;
  for (int y = 0; y < icon.height() && !tinted; ++y) {
    for (int x = 0; x < icon.width(); ++x) tinted |= icon.pixelColor(x, y) == QColor(Qt::red);
  }
  EXPECT_TRUE(tinted);
}

// Every icon at 48 in a row of eight, for a person to look at the drawings.
TEST(ViewAssets, EveryIconDrawnLarge) {
  constexpr int kSide = 48;
  constexpr int kGap = 8;
  constexpr int kColumns = 8;
  const QStringList assets = allViewAssets().filter(u".svg"_s);
  // Rounds up so that a partly filled last row gets its space: 17 icons need (17 + 7) / 8 = 3
  // rows.
  const int rows = (static_cast<int>(assets.size()) + kColumns - 1) / kColumns;
  QImage sheet(kColumns * (kSide + kGap) + kGap, rows * (kSide + kGap) + kGap, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int i = 0; i < assets.size(); ++i) {
    // Index 9 falls in column 1, row 1, so its cell starts at (64,64).
    const QRectF cell((i % kColumns) * (kSide + kGap) + kGap, (i / kColumns) * (kSide + kGap) + kGap, kSide, kSide);
    QSvgRenderer renderer(assets[i]);
    ASSERT_TRUE(renderer.isValid()) << assets[i].toStdString();
    renderer.render(&painter, cell);
  }
  painter.end();
  test::writeTestImage(sheet, u"ui_widgets", u"view_icons");
}
