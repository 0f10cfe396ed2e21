// An icon over the bundled application icon files: the sizes are known
// before any file is read, and a pixmap asked for is the file's picture.
#include "deferred_icon_engine.h"

#include <gtest/gtest.h>
#include <QIcon>
#include <QPixmap>

namespace {

using qv::host::DeferredIconEngine;
using qv::host::IconFile;

QString bundledFile(int size) { return QStringLiteral(":/assets/desktop/icons/%1.png").arg(size); }

TEST(DeferredIconEngine, ListsItsSizesAndDrawsEachFromItsFile) {
  const QList<QSize> sizes{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
  QList<IconFile> files;
  for (const QSize& size : sizes) files.append({bundledFile(size.width()), size});
  const QIcon icon(new DeferredIconEngine(files));
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes(), sizes);
  EXPECT_TRUE(icon.availableSizes(QIcon::Disabled).isEmpty());
  for (const QSize& size : sizes) {
    const QPixmap file(bundledFile(size.width()));
    ASSERT_FALSE(file.isNull()) << size.width();
    EXPECT_EQ(icon.pixmap(size).toImage(), file.toImage()) << size.width();
  }
  EXPECT_TRUE(QIcon(new DeferredIconEngine({})).isNull());
}

}  // namespace
