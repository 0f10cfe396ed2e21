/*
 * Paints two line glyphs and wraps them in a fixed-size widget. ChartGlyphIcon holds a small
 * painter object, replaces it on a colour change and asks it whether an update is due; paintEvent
 * then delegates the drawing to it.
 */
#include "screens/chart_view/chart_glyph_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace qv {
namespace {

constexpr qreal kChartGlyphGrid = 24;

QPen chartGlyphPen(const QColor& color, qreal width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

}  // namespace

void CapoIconPainter::paint(QPainter& painter, qreal size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / kChartGlyphGrid, size / kChartGlyphGrid);
  painter.setPen(chartGlyphPen(color_, 1.5));
  // Four strings, 14 / 3 or about 4.67 units apart; the thick bar comes afterwards to lie over
  // them.
  for (const qreal x : {5.0, 9.67, 14.33, 19.0}) painter.drawLine(QPointF(x, 4.5), QPointF(x, 20.5));
  painter.setPen(chartGlyphPen(color_, 3.2));
  painter.drawLine(QPointF(3.3, 8.3), QPointF(20.7, 8.3));
  painter.restore();
}

void TransposeIconPainter::paint(QPainter& painter, qreal size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / kChartGlyphGrid, size / kChartGlyphGrid);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(chartGlyphPen(color_, 1.8));
  painter.drawLine(QPointF(6.5, 4.0), QPointF(6.5, 16.5));
  // Qt measures arcs counter-clockwise in degrees from three o'clock; the
  // grid's angles run clockwise (y grows downwards).
  const qreal radius = 5.8 / 2;
  const QRectF circle(8.7 - radius, 14.8 - radius, 2 * radius, 2 * radius);
  QPainterPath arc;
  // The start is about 94.5 degrees, just left of the top, and the sweep about -189, so the arc
  // runs clockwise down the right side and stays open towards the stem.
  const qreal start = -(-1.65) * 180 / std::numbers::pi;
  const qreal sweep = -3.3 * 180 / std::numbers::pi;
  // Without this move, arcTo would first draw a line from the path's origin.
  arc.arcMoveTo(circle, start);
  arc.arcTo(circle, start, sweep);
  painter.drawPath(arc);
  painter.setPen(chartGlyphPen(color_, 2.2));
  painter.drawLine(QPointF(15.3, 5.5), QPointF(15.3, 19.5));
  painter.drawLine(QPointF(18.7, 5.5), QPointF(18.7, 19.5));
  painter.drawLine(QPointF(13.7, 11.4), QPointF(20.3, 9.2));
  painter.drawLine(QPointF(13.7, 15.8), QPointF(20.3, 13.6));
  painter.restore();
}

template <class Painter>
ChartGlyphIcon<Painter>::ChartGlyphIcon(qreal size, QColor color, QWidget* parent)
    : QWidget(parent), size_(size), painter_(color) {
  // A fractional size rounds up so the glyph isn't cut: 18.5 gives a 19 pixel square.
  const int side = static_cast<int>(std::ceil(size));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

template <class Painter>
void ChartGlyphIcon<Painter>::setColor(QColor color) {
  Painter next(color);
  // Compared before painter_ is overwritten, while the old colour is still there.
  const bool repaint = next.shouldRepaint(painter_);
  painter_ = next;
  if (repaint) update();
}

template <class Painter>
QSize ChartGlyphIcon<Painter>::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

template <class Painter>
void ChartGlyphIcon<Painter>::paintEvent(QPaintEvent*) {
  ++repaints_;
  QPainter painter(this);
  painter_.paint(painter, size_);
}

// The member templates are defined only in this file, so a further painter type needs its own
// instantiation here.
template class ChartGlyphIcon<CapoIconPainter>;
template class ChartGlyphIcon<TransposeIconPainter>;

}  // namespace qv
