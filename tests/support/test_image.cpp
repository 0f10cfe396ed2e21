#include "support/test_image.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFontDatabase>
#include <cstdio>

namespace qv::test {

QString writeTestImage(const QImage& image, QStringView area, QStringView name) {
  const QString folder = QDir::cleanPath(QStringLiteral(QV_TEST_BIN_DIR "/../test-images/") + area.toString());
  const QString path = folder + u'/' + name.toString() + QStringLiteral(".png");
  EXPECT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
  EXPECT_FALSE(image.isNull()) << path.toStdString();
  EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
  std::printf("test image: %s\n", qPrintable(path));
  return path;
}

QFont testFont(int pixelSize) {
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
  }();
  EXPECT_FALSE(family.isEmpty()) << "fonts-dejavu-core is missing";
  QFont font(family);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace qv::test
