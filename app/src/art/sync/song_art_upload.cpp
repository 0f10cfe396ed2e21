/*
 * Brings song artwork under the upload limit by the mildest step that suffices: unchanged,
 * re-encoded, then scaled down and re-encoded. Each stage returns as soon as its result fits.
 */
#include "art/sync/song_art_upload.h"

#include "core/errors.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace qv {
namespace {

constexpr int kUploadJpegQuality = 70;
constexpr int kUploadLongestSide = 768;

QByteArray jpegOf(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG", kUploadJpegQuality)) throw FormatError(QStringLiteral("Song art is not a JPEG"));
  return out;
}

}  // namespace

QByteArray prepareSongArtUpload(const QByteArray& bytes) {
  // The limit itself is already too large: 524,287 bytes pass untouched, 524,288 are re-encoded.
  if (bytes.size() < kSongArtUploadLimit) return bytes;
  QBuffer in;
  in.setData(bytes);
  QImageReader reader(&in, "jpeg");
  QImage image = reader.read();
  if (image.isNull()) throw FormatError(QStringLiteral("Song art is not a JPEG"));
  QByteArray encoded = jpegOf(image);
  if (encoded.size() < kSongArtUploadLimit) return encoded;
  // Smaller images are never enlarged. Scaling the longer side keeps the proportions: 1000 by 1600
  // becomes 480 by 768.
  if (std::max(image.width(), image.height()) > kUploadLongestSide) {
    image = image.height() > image.width() ? image.scaledToHeight(kUploadLongestSide, Qt::SmoothTransformation)
                                           : image.scaledToWidth(kUploadLongestSide, Qt::SmoothTransformation);
  }
  encoded = jpegOf(image);
  if (encoded.size() < kSongArtUploadLimit) return encoded;
  throw FormatError(QStringLiteral("Song art exceeds 512 KiB"));
}

}  // namespace qv
