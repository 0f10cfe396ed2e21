#pragma once

// Pictures made for the artwork tests, as the bytes a server or a file holds.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>

namespace qv::test {

// A `width` × `height` picture in `color` with a white diagonal, encoded
// as `format` ("PNG" or "JPEG").
inline QByteArray encodedPicture(int width, int height, const QColor& color, const char* format = "PNG") {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QPainter painter(&image);
  painter.setPen(QPen(Qt::white, std::max(1, width / 40)));
  painter.drawLine(0, 0, width, height);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

}  // namespace qv::test
