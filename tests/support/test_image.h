#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringView>

namespace qv::test {

// Writes `image` as test-images/<area>/<name>.png under the build folder, so
// a person can look at what a view draws, and prints the file's path. Returns
// the path; a PNG that cannot be written fails the running test.
QString writeTestImage(const QImage& image, QStringView area, QStringView name);

// DejaVu Sans of fonts-dejavu-core at `pixelSize`, registered once, so text
// measures the same on every machine whatever its default font.
QFont testFont(int pixelSize);

// Some pixel of `image` lies within `tolerance` of `color` in each channel:
// e.g. a glyph's stem drawn in a label colour.
bool showsColor(const QImage& image, const QColor& color, int tolerance = 12);

}  // namespace qv::test
