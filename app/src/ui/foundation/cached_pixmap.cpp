/*
 * Paints a picture on its first request and answers later requests for the same key, size and
 * ratio from the pixmap cache.
 */
#include "ui/foundation/cached_pixmap.h"

#include <QPainter>
#include <QPixmapCache>
#include <cmath>

namespace qv {

QPixmap cachedPaintedPixmap(const QString& key, QSizeF size, qreal ratio, const std::function<void(QPainter&)>& paint) {
  const QString fullKey = QStringLiteral("%1:%2:%3:%4").arg(key).arg(size.width()).arg(size.height()).arg(ratio);
  QPixmap cached;
  if (QPixmapCache::find(fullKey, &cached)) return cached;
  // Rounded up so a fractional size keeps its last row and column: 10.5 wide at ratio 1.5 is
  // 15.75, so 16 device pixels.
  QPixmap pixmap(
      QSize(static_cast<int>(std::ceil(size.width() * ratio)), static_cast<int>(std::ceil(size.height() * ratio))));
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paint(painter);
  }
  QPixmapCache::insert(fullKey, pixmap);
  return pixmap;
}

}  // namespace qv
