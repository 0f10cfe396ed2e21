/*
 * Draws the glyph as a vector path and wraps it in a mark widget. The path is built in fixed units
 * and mapped onto the box that the mark hands to its painter. The colour is looked up at each
 * paint, so a theme change needs no new mark.
 */
#include "screens/browser/playlist_remove_mark.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/widgets/keyline_mark.h"

#include <QPainter>
#include <QPointer>
#include <QPolygonF>

namespace qv {

namespace {

constexpr qreal kRemoveMarkSize = 40;
constexpr qreal kRemoveMarkKeyline = 0.75;
// Equal to 18 / 16, the ratio of the unit box in `playlistRemovePath`.
constexpr qreal kRemoveMarkAspect = 1.125;

}  // namespace

QPainterPath playlistRemovePath(const QSizeF& box) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.addRect(QRectF(QPointF(3, 6), QPointF(14, 8)));
  path.addRect(QRectF(QPointF(3, 10), QPointF(14, 12)));
  path.addRect(QRectF(QPointF(3, 14), QPointF(10, 16)));
  const QPolygonF cross({{14.41, 22},
                         {17, 19.41},
                         {19.59, 22},
                         {21, 20.59},
                         {18.41, 18},
                         {21, 15.41},
                         {19.59, 14},
                         {17, 16.59},
                         {14.41, 14},
                         {13, 15.41},
                         {15.59, 18},
                         {13, 20.59},
                         {14.41, 22}});
  path.addPolygon(cross);
  path.closeSubpath();
  // The call made last acts on a point first, so the path is moved by (-3, -6) and then scaled.
  // The glyph spans 3 to 21 across and 6 to 22 down: in a 36 × 32 box the scale is 2, and (21, 22)
  // lands on (36, 32).
  QTransform toBox;
  toBox.scale(box.width() / 18, box.height() / 16);
  toBox.translate(-3, -6);
  return toBox.map(path);
}

KeylineMark* makePlaylistRemoveMark(QWidget* parent) {
  auto* mark = new KeylineMark(kRemoveMarkSize, kRemoveMarkKeyline, kRemoveMarkAspect, {}, parent);
  mark->setObjectName(QStringLiteral("playlist-remove-mark"));
  QPointer<KeylineMark> self(mark);
  mark->setPainter([self](QPainter& painter, const QSizeF& box) {
    if (!self) return;
    const QColor color = iconThemeOf(self).color.value_or(themeForPainting(self).scheme.onSurface);
    painter.fillPath(playlistRemovePath(box), color);
  });
  return mark;
}

}  // namespace qv
