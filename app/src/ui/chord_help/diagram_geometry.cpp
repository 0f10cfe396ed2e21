/*
 * Turns a list of plain drawing values into QPainter calls. One save and restore wraps the whole
 * pass, and std::visit sends each item to the matching overload of a small visitor. Nothing resets
 * the painter between items, so each overload sets the pen, brush or font it draws with. Arcs and
 * partial ovals share one stroking helper, which converts the geometry's clockwise radians to Qt's
 * degrees.
 */
#include "ui/chord_help/diagram_geometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <numbers>

namespace qv {

namespace {

// A rectangle whose top and bottom corners are rounded separately.
QPainterPath roundedRectPath(const QRectF& r, qreal top, qreal bottom) {
  QPainterPath path;
  // Limiting each radius to half of both sides keeps opposite corners from overlapping: a 10 x 6
  // rectangle asked for radius 8 gets 3.
  top = std::min({top, r.width() / 2, r.height() / 2});
  bottom = std::min({bottom, r.width() / 2, r.height() / 2});
  path.moveTo(r.left() + top, r.top());
  path.lineTo(r.right() - top, r.top());
  // Angle 90 is the top of the corner's circle and -90 sweeps clockwise to its right side. With
  // radius 0 the two straight edges meet in a square corner.
  if (top > 0) path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
  path.lineTo(r.right(), r.bottom() - bottom);
  if (bottom > 0) path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
  path.lineTo(r.left() + bottom, r.bottom());
  if (bottom > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
  path.lineTo(r.left(), r.top() + top);
  if (top > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
  path.closeSubpath();
  return path;
}

struct ItemPainter {
  QPainter& p;

  void operator()(const DiagramLine& line) const {
    p.setPen(QPen(line.color, line.width, Qt::SolidLine, line.cap));
    p.setBrush(Qt::NoBrush);
    p.drawLine(line.from, line.to);
  }
  void operator()(const DiagramRect& rect) const {
    const QPainterPath path = roundedRectPath(rect.rect, rect.topRadius, rect.bottomRadius);
    if (rect.fill) p.fillPath(path, *rect.fill);
    if (rect.outline) p.strokePath(path, QPen(*rect.outline, rect.outlineWidth));
  }
  void operator()(const DiagramCircle& circle) const {
    p.setPen(circle.stroke ? QPen(*circle.stroke, circle.strokeWidth) : QPen(Qt::NoPen));
    // An unset fill needs an explicit empty brush, or the previous item's brush would fill this
    // circle.
    p.setBrush(circle.fill ? QBrush(*circle.fill) : QBrush(Qt::NoBrush));
    p.drawEllipse(circle.center, circle.radius, circle.radius);
  }
  void operator()(const DiagramArc& arc) const {
    const QRectF box(arc.center.x() - arc.radius, arc.center.y() - arc.radius, 2 * arc.radius, 2 * arc.radius);
    strokeArc(box, arc.startAngle, arc.sweepAngle, QPen(arc.color, arc.width, Qt::SolidLine, Qt::FlatCap));
  }
  void operator()(const DiagramOval& oval) const {
    const QPen pen(oval.color, oval.width, Qt::SolidLine, Qt::FlatCap);
    // A full turn is drawn as a closed ellipse, so no flat-capped ends meet at a seam.
    if (oval.sweepAngle >= 2 * std::numbers::pi) {
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(oval.box);
      return;
    }
    strokeArc(oval.box, oval.startAngle, oval.sweepAngle, pen);
  }
  void operator()(const DiagramText& text) const {
    p.setPen(text.color);
    p.setFont(text.font);
    p.drawText(text.baseline, text.text);
  }

  void strokeArc(const QRectF& box, qreal startAngle, qreal sweepAngle, const QPen& pen) const {
    const QtArcAngles qt = qtArcAngles(startAngle, sweepAngle);
    QPainterPath path;
    // Moves to the arc's own start first; without it arcTo would join the path's origin to the arc
    // with a straight line.
    path.arcMoveTo(box, qt.startDegrees);
    path.arcTo(box, qt.startDegrees, qt.spanDegrees);
    p.strokePath(path, pen);
  }
};

}  // namespace

QtArcAngles qtArcAngles(qreal startAngle, qreal sweepAngle) {
  // Qt counts counter-clockwise on screen; the geometry clockwise.
  constexpr qreal kDegrees = 180.0 / std::numbers::pi;
  // Both signs flip: start 0 with sweep pi/2 becomes 0 and -90 degrees, on screen from the right
  // side down to the bottom.
  return {-startAngle * kDegrees, -sweepAngle * kDegrees};
}

void paintDiagramGeometry(QPainter& painter, const DiagramGeometry& geometry) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const ItemPainter draw{painter};
  for (const DiagramItem& item : geometry.items) std::visit(draw, item);
  painter.restore();
}

}  // namespace qv
