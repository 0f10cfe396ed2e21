/*
 * Draws small line glyphs with QPainter and offers them as a QIcon or as a fixed-size widget.
 * stripGlyphIcon paints into a transparent pixmap and StripGlyphView paints on itself, and both go
 * through paintStripGlyph. That function maps a 24 by 24 grid onto the target box, so glyph
 * coordinates and the pen width are given in grid units and scale with the size asked for.
 */
#include "screens/band_hub/account_strip_glyphs.h"

#include "ui/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qv::detail {

namespace {

QPainterPath cloudPath() {
  QPainterPath path;
  path.moveTo(7, 19);
  path.cubicTo(3.7, 19, 2, 16.8, 2, 14.5);
  path.cubicTo(2, 12, 4, 10, 6.5, 10);
  path.cubicTo(7.2, 6.6, 9.7, 5, 12.5, 5);
  path.cubicTo(16, 5, 18.4, 7.6, 18.6, 10.5);
  path.cubicTo(20.6, 10.8, 22, 12.6, 22, 14.7);
  path.cubicTo(22, 17.1, 20.1, 19, 17.7, 19);
  path.closeSubpath();
  return path;
}

}  // namespace

void paintStripGlyph(QPainter& painter, StripGlyph glyph, const QRectF& box, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  switch (glyph) {
    case StripGlyph::cloud: painter.drawPath(cloudPath()); break;
    case StripGlyph::cloudDone:
      painter.drawPath(cloudPath());
      painter.drawPolyline(QPolygonF({{8.5, 12.5}, {11, 15}, {15.5, 10.5}}));
      break;
    case StripGlyph::cloudOff:
      painter.drawPath(cloudPath());
      painter.drawLine(QPointF(3, 3), QPointF(21, 21));
      break;
    case StripGlyph::devices:
      painter.drawRoundedRect(QRectF(2, 5, 14, 10), 1.5, 1.5);
      painter.drawLine(QPointF(6, 19), QPointF(12, 19));
      painter.drawLine(QPointF(9, 15), QPointF(9, 19));
      painter.drawRoundedRect(QRectF(17, 8, 5, 11), 1, 1);
      break;
    case StripGlyph::person:
      painter.drawEllipse(QRectF(8, 3.5, 8, 8));
      // QPainter takes arc angles in sixteenths of a degree, hence the factor 16. Half a turn from
      // 0 strokes just the upper half of the ellipse, between y 13.5 and 20.5.
      painter.drawArc(QRectF(4, 13.5, 16, 14), 0, 180 * 16);
      break;
    case StripGlyph::link:
      // Two chain links across the diagonal.
      painter.translate(12, 12);
      painter.rotate(-45);
      painter.drawRoundedRect(QRectF(-10, -3.5, 11, 7), 3.5, 3.5);
      painter.drawRoundedRect(QRectF(-1, -3.5, 11, 7), 3.5, 3.5);
      break;
    case StripGlyph::close:
      painter.drawLine(QPointF(6, 6), QPointF(18, 18));
      painter.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
    case StripGlyph::refresh:
      // Starts 30 degrees above three o'clock and runs 300 degrees counterclockwise, which leaves
      // a 60-degree gap on the right with the arrowhead at its upper end.
      painter.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 300 * 16);
      painter.drawPolyline(QPolygonF({{19, 3.5}, {19, 8.5}, {14, 8.5}}));
      break;
  }
  // Also drops the extra translate and rotate of the link glyph, so the caller's painter comes
  // back unchanged.
  painter.restore();
}

QIcon stripGlyphIcon(StripGlyph glyph, int size, const QColor& color, qreal devicePixelRatio) {
  QPixmap pixmap(QSize(size, size) * devicePixelRatio);
  // Set before the painter opens, so that painting stays in logical units: size 18 at ratio 2 has
  // 36 real pixels but is still drawn as 18.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paintStripGlyph(painter, glyph, QRectF(0, 0, size, size), color);
  return QIcon(pixmap);
}

StripGlyphView::StripGlyphView(StripGlyph glyph, int size, QColor color, QWidget* parent)
    : QWidget(parent), glyph_(glyph), color_(std::move(color)) {
  setFixedSize(size, size);
}

void StripGlyphView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // An invalid colour, the constructor's default, stands for the theme's, which is looked up at
  // each paint and not stored.
  const QColor color = color_.isValid() ? color_ : themeForPainting(this).scheme.onSurfaceVariant;
  paintStripGlyph(painter, glyph_, QRectF(rect()), color);
}

}  // namespace qv::detail
