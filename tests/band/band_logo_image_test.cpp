// Normalising a chosen picture into the band logo, over generated images.

#include "band/band_logo_image.h"
#include "support/test_image.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return bytes;
}

QImage decoded(const QByteArray& png) {
  QImage image;
  EXPECT_TRUE(image.loadFromData(png, "png"));
  return image;
}

QString messageOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const QvError& e) {
    return e.message();
  }
  return u"(no error)"_s;
}

// The PNG chunk checksum (CRC-32 of ISO 3309).
quint32 crc32Of(const QByteArray& bytes) {
  quint32 crc = 0xffffffffu;
  for (const char byte : bytes) {
    crc ^= quint8(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
  char field[4];
  qToBigEndian(quint32(data.size()), field);
  QByteArray chunk(field, 4);
  const QByteArray body = type + data;
  chunk.append(body);
  qToBigEndian(crc32Of(body), field);
  chunk.append(field, 4);
  return chunk;
}

// A PNG of the given size, 8-bit grey, whose pixel data breaks off at once:
// its header is readable, its pixels are not.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
  char dims[8];
  qToBigEndian(width, dims);
  qToBigEndian(height, dims + 4);
  QByteArray ihdr(dims, 8);
  ihdr.append("\x08\x00\x00\x00\x00", 5);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", QByteArray("\x78\x9c", 2));
}

// An EXIF block whose only entry is the orientation, inserted after the
// JPEG's start marker.
QByteArray withOrientation(const QByteArray& jpeg, quint16 orientation) {
  QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
  tiff.append("\x00\x01", 2);                          // one entry
  tiff.append("\x01\x12\x00\x03\x00\x00\x00\x01", 8);  // orientation, SHORT, one
  char value[4] = {char(orientation >> 8), char(orientation & 0xff), 0, 0};
  tiff.append(value, 4);
  tiff.append("\x00\x00\x00\x00", 4);  // no next directory
  QByteArray app1 = QByteArray("Exif\x00\x00", 6) + tiff;
  QByteArray segment("\xff\xe1", 2);
  char length[2];
  qToBigEndian(quint16(app1.size() + 2), length);
  segment.append(length, 2);
  segment.append(app1);
  return jpeg.left(2) + segment + jpeg.mid(2);
}

// The rectangle of pixels that are not fully transparent.
QRect opaqueBounds(const QImage& image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

TEST(NormalizeBandLogo, APictureIsScaledDownNeverUp_AndCentredOnATransparentSquare) {
  struct Case {
    QSize source;
    QRect placed;
    const char* name;
  };
  const QList<Case> cases{
      {{4000, 1000}, {0, 192, 512, 128}, "wide_4000x1000"},
      {{100, 50}, {206, 231, 100, 50}, "small_100x50"},
      {{700, 1400}, {128, 0, 256, 512}, "tall_700x1400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage source(c.source, QImage::Format_RGB32);
    source.fill(QColor(40, 120, 200));
    const QImage logo = decoded(normalizeBandLogo(encoded(source, "png")));
    writeTestImage(logo, u"band", QString::fromLatin1(c.name));
    EXPECT_EQ(logo.size(), QSize(512, 512));
    EXPECT_EQ(opaqueBounds(logo), c.placed);
    EXPECT_EQ(logo.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(logo.pixelColor(c.placed.center()), QColor(40, 120, 200));
  }
}

TEST(NormalizeBandLogo, EveryFormatTheBandHubOffersIsRead) {
  QImage source(300, 200, QImage::Format_RGB32);
  source.fill(QColor(240, 200, 20));
  for (const char* format : {"jpeg", "png", "webp", "bmp"}) {
    SCOPED_TRACE(format);
    ASSERT_TRUE(QImageWriter::supportedImageFormats().contains(format)) << "no Qt image plugin for it";
    const QImage logo = decoded(normalizeBandLogo(encoded(source, format)));
    EXPECT_EQ(opaqueBounds(logo), QRect(106, 156, 300, 200));
  }
  // Qt writes no GIF: one red pixel, by hand.
  const QByteArray gif(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
      "\x21\xf9\x04\x00\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
      "\x02\x02\x44\x01\x00\x3b",
      43);
  const QImage logo = decoded(normalizeBandLogo(gif));
  EXPECT_EQ(opaqueBounds(logo), QRect(255, 255, 1, 1));
  EXPECT_EQ(logo.pixelColor(255, 255), QColor(Qt::red));
}

TEST(NormalizeBandLogo, PixelsAreCopiedNotBlended_SoHalfTransparencyStays) {
  QImage source(20, 10, QImage::Format_RGBA8888);
  source.fill(QColor(200, 30, 60, 128));
  source.setPixelColor(0, 0, QColor(10, 250, 10, 255));
  const QImage logo = decoded(normalizeBandLogo(encoded(source, "png")));
  writeTestImage(logo, u"band", u"half_transparent");
  const int x = (512 - 20) / 2;
  const int y = (512 - 10) / 2;
  EXPECT_EQ(logo.pixelColor(x + 5, y + 5), QColor(200, 30, 60, 128));
  EXPECT_EQ(logo.pixelColor(x, y), QColor(10, 250, 10, 255));
  EXPECT_EQ(logo.pixelColor(x - 1, y).alpha(), 0);
}

TEST(NormalizeBandLogo, AnOrientationTaggedJpegComesOutUpright) {
  // Stored twice as wide as high, red on the left, blue on the right; the
  // tag turns it a quarter clockwise for display, so red comes on top. The
  // large one is also decoded straight at the logo's size.
  struct Case {
    QSize stored;
    QRect upright;
    const char* name;
  };
  for (const Case& c : {Case{{80, 40}, {236, 216, 40, 80}, "jpeg_orientation"},
                        Case{{1600, 800}, {128, 0, 256, 512}, "jpeg_orientation_large"}}) {
    SCOPED_TRACE(c.name);
    QImage stored(c.stored, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < stored.height(); ++y) {
      for (int x = 0; x < stored.width() / 2; ++x) stored.setPixelColor(x, y, Qt::red);
    }
    const QByteArray jpeg = withOrientation(encoded(stored, "jpeg"), 6);
    const QImage logo = decoded(normalizeBandLogo(jpeg));
    writeTestImage(logo, u"band", QString::fromLatin1(c.name));
    EXPECT_EQ(opaqueBounds(logo), c.upright);
    const QColor top = logo.pixelColor(256, c.upright.top() + c.upright.height() / 4);
    const QColor bottom = logo.pixelColor(256, c.upright.bottom() - c.upright.height() / 4);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);
  }
}

TEST(NormalizeBandLogo, PicturesTooBigAreRefusedBeforeDecoding_AndNonImagesNeverCrash) {
  // Exactly the most pixels passes the header test: what fails then is the
  // missing pixel data.
  EXPECT_EQ(messageOf([] { normalizeBandLogo(pngHeaderOnly(10000, 5000)); }), u"Not an image");
  EXPECT_EQ(messageOf([] { normalizeBandLogo(pngHeaderOnly(3561, 14041)); }), u"Image too large");
  EXPECT_THROW(normalizeBandLogo(pngHeaderOnly(3561, 14041)), BandLogoTooLargeException);
  // Too many bytes are refused unread, whatever they hold.
  EXPECT_EQ(messageOf([] { normalizeBandLogo(QByteArray(20 * 1024 * 1024 + 1, 'x')); }), u"Image too large");
  EXPECT_EQ(messageOf([] { normalizeBandLogo("just some text, no picture\n"); }), u"Not an image");
  QImage small(64, 64, QImage::Format_RGB32);
  small.fill(Qt::green);
  const QByteArray png = encoded(small, "png");
  EXPECT_EQ(messageOf([&] { normalizeBandLogo(png.left(png.size() / 2)); }), u"Not an image");
  EXPECT_EQ(messageOf([] { normalizeBandLogo(QByteArray()); }), u"Not an image");
}

// 512 by 512 of random colours and alphas, so that even the full-colour PNG
// passes 1 MiB; the first row alternates alpha 127 and 128.
QImage noisyCanvas() {
  QImage noisy(512, 512, QImage::Format_RGBA8888);
  QRandomGenerator random(79);
  for (int y = 0; y < 512; ++y) {
    uchar* pixel = noisy.scanLine(y);
    for (int x = 0; x < 512; ++x, pixel += 4) {
      const quint32 bits = random.generate();
      pixel[0] = uchar(bits);
      pixel[1] = uchar(bits >> 8);
      pixel[2] = uchar(bits >> 16);
      pixel[3] = y == 0 ? (x % 2 ? 128 : 127) : uchar(bits >> 24);
    }
  }
  return noisy;
}

TEST(NormalizeBandLogo, ANoisyPictureOverTheLimitBecomesAPalettePng) {
  const QImage noisy = noisyCanvas();
  const QByteArray source = encoded(noisy, "png");
  ASSERT_GE(source.size(), 1024 * 1024);
  const QByteArray png = normalizeBandLogo(source);
  EXPECT_LT(png.size(), 1024 * 1024);

  const QImage logo = decoded(png);
  writeTestImage(logo, u"band", u"noisy_palette");
  ASSERT_EQ(logo.format(), QImage::Format_Indexed8);
  const QList<QRgb> table = logo.colorTable();
  ASSERT_FALSE(table.isEmpty());
  EXPECT_LE(table.size(), 256);
  EXPECT_EQ(table[0], qRgba(0, 0, 0, 0));
  for (qsizetype i = 1; i < table.size(); ++i) EXPECT_EQ(qAlpha(table[i]), 255) << i;
  for (int y = 0; y < 512; y += 37) {
    for (int x = 0; x < 512; ++x) {
      const bool opaque = noisy.pixelColor(x, y).alpha() >= 128;
      ASSERT_EQ(logo.pixelIndex(x, y) != 0, opaque) << x << "," << y;
    }
  }
  EXPECT_EQ(logo.pixelIndex(0, 0), 0);  // alpha 127
  EXPECT_NE(logo.pixelIndex(1, 0), 0);  // alpha 128
  // The palette stands for the picture: the colours come near the source's.
  const QColor original = noisy.pixelColor(101, 0);
  const QColor kept = logo.pixelColor(101, 0);
  EXPECT_LT(std::abs(original.red() - kept.red()) + std::abs(original.green() - kept.green()) +
                std::abs(original.blue() - kept.blue()),
            3 * 96);

  EXPECT_EQ(messageOf([&] { normalizeBandLogo(source, 100 * 1024); }), u"Logo exceeds 1 MiB");
}

TEST(IsAcceptableBandLogo, OnlySmallDecodablePicturesOfAtMostTheLogoSizePass) {
  QImage fits(512, 512, QImage::Format_RGBA8888);
  fits.fill(Qt::red);
  QImage larger(513, 10, QImage::Format_RGBA8888);
  larger.fill(Qt::red);
  EXPECT_TRUE(isAcceptableBandLogo(encoded(fits, "png")));
  EXPECT_FALSE(isAcceptableBandLogo(encoded(larger, "png")));
  EXPECT_FALSE(isAcceptableBandLogo(encoded(noisyCanvas(), "png")));  // over 1 MiB
  EXPECT_FALSE(isAcceptableBandLogo("<html>not a logo</html>"));
  EXPECT_FALSE(isAcceptableBandLogo(pngHeaderOnly(10, 10)));
}

}  // namespace
}  // namespace qv::test
