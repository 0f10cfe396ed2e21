/*
 * Draws a window or navigation icon as plain lines scaled to a given box, and restores the
 * painter's state afterwards.
 */
#include "ui/chrome/chrome_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace qv {

void paintChromeIcon(QPainter& painter, ChromeIcon icon, const QRectF& box, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Thin strokes, as the system's caption glyphs are; a touch heavier for
  // the larger back arrow.
  const double stroke = icon == ChromeIcon::backArrow ? box.width() / 12 : 1.0;
  painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  // Pulled in by half the stroke so that the outer edge of the line stays in the box: a 10-pixel
  // box with a stroke of 1 is drawn from 0.5 to 9.5.
  const QRectF r = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  switch (icon) {
    case ChromeIcon::minus:
      painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
      break;
    case ChromeIcon::square: painter.drawRect(r); break;
    case ChromeIcon::cross:
      painter.drawLine(r.topLeft(), r.bottomRight());
      painter.drawLine(r.topRight(), r.bottomLeft());
      break;
    case ChromeIcon::backArrow: {
      // The arrow takes the middle 60 % of its box.
      const QRectF a = QRectF(0, 0, r.width() * 0.6, r.height() * 0.6);
      // Centred in r: a box of 24 has a stroke of 2, r is 22 wide and the arrow 13.2.
      const QRectF arrow = a.translated(r.center() - a.center());
      QPainterPath path;
      path.moveTo(arrow.right(), arrow.center().y());
      path.lineTo(arrow.left(), arrow.center().y());
      // The head is one continuous line through the tip, so the round join applies there.
      path.moveTo(arrow.center().x(), arrow.top());
      path.lineTo(arrow.left(), arrow.center().y());
      path.lineTo(arrow.center().x(), arrow.bottom());
      painter.drawPath(path);
      break;
    }
  }
  painter.restore();
}

}  // namespace qv
