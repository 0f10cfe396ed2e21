/*
 * Compares points and rectangles within a tolerance and looks for paint in images. A pixel counts
 * as inked as soon as its alpha is above zero, whatever its colour. A test paints onto the result
 * of transparentImage and then asks rowInked or inkOutside where the paint landed, so the image
 * has to start out fully transparent.
 */
#pragma once

#include "ui/chord_help/diagram_geometry.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPointF>
#include <QRectF>

namespace qv::test {

inline void expectNear(const QPointF& actual, const QPointF& expected, qreal tolerance = 0.01) {
  EXPECT_NEAR(actual.x(), expected.x(), tolerance);
  EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

inline void expectNear(const QRectF& actual, const QRectF& expected, qreal tolerance = 0.01) {
  EXPECT_NEAR(actual.left(), expected.left(), tolerance);
  EXPECT_NEAR(actual.top(), expected.top(), tolerance);
  EXPECT_NEAR(actual.right(), expected.right(), tolerance);
  EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance);
}

// Whether any pixel of the row (or, outside `inside`, of the image) has ink.
inline bool rowInked(const QImage& image, int y) {
  for (int x = 0; x < image.width(); ++x) {
    if (qAlpha(image.pixel(x, y)) > 0) return true;
  }
  return false;
}

inline bool inkOutside(const QImage& image, const QRect& inside) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (!inside.contains(x, y) && qAlpha(image.pixel(x, y)) > 0) return true;
    }
  }
  return false;
}

inline QImage transparentImage(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A QImage made from a size has uninitialised pixels, which the ink scans would read as paint.
  image.fill(Qt::transparent);
  return image;
}

}  // namespace qv::test
