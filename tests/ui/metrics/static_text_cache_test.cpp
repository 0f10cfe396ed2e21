/*
 * Checks that text drawn through the cache matches drawText pixel for pixel, and that one layout
 * is kept per text and font. The size test counts from the number of entries it finds, so it does
 * not depend on an empty cache. It then fills the cache up to its limit and adds one more.
 */
#include "ui/metrics/static_text_cache.h"

#include "support/test_image.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

using namespace qv;
using qv::test::testFont;

namespace {

QImage drawn(const std::function<void(QPainter&)>& draw) {
  QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.setFont(testFont(13));
  draw(painter);
  return image;
}

}  // namespace

// The rows draw their tag names through the cache in place of drawText:
// the pixels must be the same.
TEST(StaticTextCache, ALaidOutTextDrawsTheSamePixelsAsDrawTextFromItsTopLeft) {
  const QFont font = testFont(13);
  for (const QString& text : {u"rock"_qs, u"<b>Live</b>"_qs, u"Ünïcødé ŧag"_qs}) {
    const QImage viaRect = drawn([&](QPainter& painter) {
      painter.drawText(QRectF(7, 9, 100, 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    });
    const QImage viaCache = drawn([&](QPainter& painter) {
      // The shift of 3 and the point's 4 add up to the rectangle's left edge of 7.
      painter.translate(3, 0);
      painter.drawStaticText(QPointF(4, 9), staticTextFor(text, font));
    });
    EXPECT_EQ(viaRect, viaCache) << text.toStdString();
  }
}

TEST(StaticTextCache, OneLayoutPerTextAndFontEmptiedWholePast512) {
  const QFont font = testFont(13);
  const QFont bold = [&] {
    QFont f = font;
    f.setBold(true);
    return f;
  }();
  const int before = staticTextCacheSizeForTesting();
  const QStaticText& first = staticTextFor(u"same"_qs, font);
  EXPECT_EQ(&first, &staticTextFor(u"same"_qs, font)) << "laid out once";
  staticTextFor(u"same"_qs, bold);
  EXPECT_EQ(staticTextCacheSizeForTesting(), before + 2) << "another font, another layout";
  // Each number makes a new text, so every round adds one entry until 512 are held; the next text
  // empties the cache and remains alone.
  for (int i = staticTextCacheSizeForTesting(); i < 512; ++i) staticTextFor(u"t"_qs + QString::number(i), font);
  EXPECT_EQ(staticTextCacheSizeForTesting(), 512);
  staticTextFor(u"one more"_qs, font);
  EXPECT_EQ(staticTextCacheSizeForTesting(), 1);
  EXPECT_EQ(staticTextFor(u"one more"_qs, font).text(), u"one more"_qs);
}
