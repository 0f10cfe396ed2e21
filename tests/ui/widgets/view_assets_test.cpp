#include "ui/widgets/view_assets.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QSvgRenderer>

using namespace qv;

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
  const QImage icon = viewIconPixmap(ViewIcon::errorOutline, 20, Qt::red, 2).toImage();
  EXPECT_EQ(icon.size(), QSize(40, 40));
  bool tinted = false;
  for (int y = 0; y < icon.height() && !tinted; ++y) {
    for (int x = 0; x < icon.width(); ++x) tinted |= icon.pixelColor(x, y) == QColor(Qt::red);
  }
  EXPECT_TRUE(tinted);
}
