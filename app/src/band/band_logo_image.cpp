#include "band/band_logo_image.h"

#include "band/band_logo_octree.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstring>
#include <mutex>

namespace qv {
namespace {

// Qt refuses to decode more than 128 MiB by default, which a picture within
// our bounds (50 megapixels, some 200 MB as RGBA) exceeds. Qt keeps this
// limit for the whole process; raising it is harmless to the other readers,
// which decode pictures of known, small sizes.
constexpr int kReaderAllocationLimitMiB = 256;
// Colours besides the transparent entry 0.
constexpr int kPaletteColors = 255;
// Pixels of this alpha or less use the transparent entry.
constexpr int kMostTransparentAlpha = 127;

void raiseReaderAllocationLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (QImageReader::allocationLimit() < kReaderAllocationLimitMiB) {
      QImageReader::setAllocationLimit(kReaderAllocationLimitMiB);
    }
  });
}

// `size` scaled by 512 over its larger side, never up, each side rounded
// and at least 1.
QSize fittedSize(const QSize& size) {
  const int larger = std::max(size.width(), size.height());
  if (larger <= kBandLogoSide) return size;
  const double factor = double(kBandLogoSide) / larger;
  return QSize(std::max(1, qRound(size.width() * factor)), std::max(1, qRound(size.height() * factor)));
}

QByteArray encodePng(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) throw FormatError(QStringLiteral("Could not encode the logo: ") + writer.errorString());
  return png;
}

QImage decodeBounded(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  if (reader.canRead()) {
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kBandLogoMaxPixels) {
      throw BandLogoTooLargeException();
    }
    // A JPEG decodes straight at the logo's size (the codec averages as it
    // goes): a large photo never takes hundreds of megabytes, whose release
    // alone would hold up the other threads. The orientation turns it after,
    // which keeps the larger side and so the factor.
    if (size.isValid() && reader.format() == "jpeg") {
      const QSize target = fittedSize(size);
      if (target != size) reader.setScaledSize(target);
    }
  }
  QImage image = reader.read();
  if (image.isNull()) throw FormatError(QStringLiteral("Not an image"));
  return image;
}

// The image scaled down to fit the canvas, never up, as RGBA.
QImage fitted(QImage image) {
  image.convertTo(QImage::Format_RGBA8888);
  const QSize target = fittedSize(image.size());
  if (target == image.size()) return image;
  QImage scaled = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  scaled.convertTo(QImage::Format_RGBA8888);
  return scaled;
}

// The image's pixels copied (not blended) into the centre of a transparent
// square canvas.
QImage centredOnCanvas(const QImage& image) {
  QImage canvas(kBandLogoSide, kBandLogoSide, QImage::Format_RGBA8888);
  canvas.fill(Qt::transparent);
  const int x = (kBandLogoSide - image.width()) / 2;
  const int y = (kBandLogoSide - image.height()) / 2;
  const qsizetype rowBytes = qsizetype(image.width()) * 4;
  for (int row = 0; row < image.height(); ++row) {
    std::memcpy(canvas.scanLine(y + row) + qsizetype(x) * 4, image.constScanLine(row), rowBytes);
  }
  return canvas;
}

// The canvas as a palette image: entry 0 transparent black, then up to 255
// opaque colours of the octree.
QImage paletted(const QImage& canvas) {
  OctreeQuantizer quantizer(kPaletteColors);
  for (int y = 0; y < canvas.height(); ++y) {
    const uchar* pixel = canvas.constScanLine(y);
    for (int x = 0; x < canvas.width(); ++x, pixel += 4) {
      if (pixel[3] > kMostTransparentAlpha) quantizer.add(qRgb(pixel[0], pixel[1], pixel[2]));
    }
  }
  QList<QRgb> table{qRgba(0, 0, 0, 0)};
  table.append(quantizer.palette());
  while (table.size() < kPaletteColors + 1) table.push_back(qRgba(0, 0, 0, 255));
  QImage indexed(canvas.size(), QImage::Format_Indexed8);
  indexed.setColorTable(table);
  for (int y = 0; y < canvas.height(); ++y) {
    const uchar* pixel = canvas.constScanLine(y);
    uchar* out = indexed.scanLine(y);
    for (int x = 0; x < canvas.width(); ++x, pixel += 4) {
      out[x] = pixel[3] > kMostTransparentAlpha
                   ? static_cast<uchar>(quantizer.indexOf(qRgb(pixel[0], pixel[1], pixel[2])) + 1)
                   : uchar(0);
    }
  }
  return indexed;
}

}  // namespace

BandLogoTooLargeException::BandLogoTooLargeException(std::source_location where)
    : QvError(QStringLiteral("Image too large"), where) {}

QByteArray normalizeBandLogo(const QByteArray& bytes, qint64 byteLimit) {
  if (bytes.size() > kBandLogoMaxInputBytes) throw BandLogoTooLargeException();
  raiseReaderAllocationLimit();
  const QImage canvas = centredOnCanvas(fitted(decodeBounded(bytes)));
  QByteArray png = encodePng(canvas);
  if (png.size() < byteLimit) return png;
  png = encodePng(paletted(canvas));
  if (png.size() < byteLimit) return png;
  throw FormatError(QStringLiteral("Logo exceeds 1 MiB"));
}

bool isAcceptableBandLogo(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.size() > kBandLogoByteLimit) return false;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kBandLogoSide || size.height() > kBandLogoSide) return false;
  const QImage image = reader.read();
  return !image.isNull() && image.width() <= kBandLogoSide && image.height() <= kBandLogoSide;
}

}  // namespace qv
