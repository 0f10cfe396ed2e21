/*
 * Saves images for a person to view, supplies a fixed font and searches an image for a colour.
 * Failures are reported through gtest's EXPECT macros, which do not end the test, so callers still
 * get a path or a font back.
 */
#include "support/test_image.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFontDatabase>
#include <cstdio>
#include <cstdlib>

namespace qv::test {

QString writeTestImage(const QImage& image, QStringView area, QStringView name) {
  const QString folder = QDir::cleanPath(testBinDir() + QStringLiteral("/../test-images/") + area.toString());
  const QString path = folder + u'/' + name.toString() + QStringLiteral(".png");
  EXPECT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
  EXPECT_FALSE(image.isNull()) << path.toStdString();
  EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
  std::printf("test image: %s\n", qPrintable(path));
  return path;
}

QFont testFont(int pixelSize) {
  // Registered at the first call only; a failed registration leaves the name empty for good, and
  // each later call fails its test again.
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
  }();
  EXPECT_FALSE(family.isEmpty()) << "fonts-dejavu-core is missing";
  QFont font(family);
  font.setPixelSize(pixelSize);
  return font;
}

bool showsColor(const QImage& image, const QColor& color, int tolerance) {
  // The bound is inclusive: with tolerance 12, a channel of 200 accepts 188 to 212.
  const auto close = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (close(c.red(), color.red()) && close(c.green(), color.green()) && close(c.blue(), color.blue()) &&
          close(c.alpha(), color.alpha()))
        return true;
    }
  }
  return false;
}

}  // namespace qv::test
