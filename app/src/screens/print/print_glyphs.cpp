/*
 * Paints the preview's icons as vector shapes and offers them as a fixed-size widget.
 * PrintGlyphView settles its colour at each paint and calls paintPrintGlyph, which maps the grid
 * onto the target box and lets drawGlyph draw the shape. Coordinates, pen width and font size
 * inside drawGlyph are therefore grid units, not pixels.
 */
#include "screens/print/print_glyphs.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace qv {
namespace {

// The lens has its centre at (9.5, 9.5) and a radius of 6.5, so its rim crosses the diagonal near
// 14.1; the handle starts just beyond, at 14.2. The plus and minus strokes are centred on the same
// point.
void drawMagnifier(QPainter& painter) {
  painter.drawEllipse(QRectF(3, 3, 13, 13));
  painter.drawLine(QPointF(14.2, 14.2), QPointF(21, 21));
}

// Moves the origin to the left end of the baseline, so the letter spans x 2 to 12 and y 6 to 20 at
// scale 1. The state is restored so that the sign beside it is drawn in plain grid units.
void drawTextA(QPainter& painter, qreal scale) {
  painter.save();
  painter.translate(2, 20);
  painter.scale(scale, scale);
  painter.drawPolyline(QPolygonF({QPointF(0, 0), QPointF(5, -14), QPointF(10, 0)}));
  painter.drawLine(QPointF(2, -5), QPointF(8, -5));
  painter.restore();
}

void drawGlyph(QPainter& painter, PrintGlyph glyph, const QColor& color) {
  // The width scales with the glyph: 2 units are 2 pixels in a 24-pixel box and 4 in a 48-pixel
  // one.
  QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  switch (glyph) {
    case PrintGlyph::zoomIn:
      drawMagnifier(painter);
      painter.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
      painter.drawLine(QPointF(6.5, 9.5), QPointF(12.5, 9.5));
      break;
    case PrintGlyph::zoomOut:
      drawMagnifier(painter);
      painter.drawLine(QPointF(6.5, 9.5), QPointF(12.5, 9.5));
      break;
    case PrintGlyph::fitScreen:
      painter.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(3, 3), QPointF(8, 3)}));
      painter.drawPolyline(QPolygonF({QPointF(16, 3), QPointF(21, 3), QPointF(21, 8)}));
      painter.drawPolyline(QPolygonF({QPointF(21, 16), QPointF(21, 21), QPointF(16, 21)}));
      painter.drawPolyline(QPolygonF({QPointF(8, 21), QPointF(3, 21), QPointF(3, 16)}));
      painter.drawRect(QRectF(7.5, 7.5, 9, 9));
      break;
    case PrintGlyph::musicNote:
      painter.drawPolyline(QPolygonF({QPointF(10, 17), QPointF(10, 4), QPointF(18, 3), QPointF(18, 15)}));
      // The brush fills the two note heads. Their right edges, at x 10 and 18, meet the stems.
      painter.setBrush(color);
      painter.drawEllipse(QRectF(4.5, 14.5, 5.5, 5));
      painter.drawEllipse(QRectF(12.5, 12.5, 5.5, 5));
      break;
    case PrintGlyph::textDecrease:
      drawTextA(painter, 1.0);
      painter.drawLine(QPointF(15, 8), QPointF(22, 8));
      break;
    case PrintGlyph::textIncrease:
      drawTextA(painter, 1.0);
      painter.drawLine(QPointF(15, 8), QPointF(22, 8));
      painter.drawLine(QPointF(18.5, 4.5), QPointF(18.5, 11.5));
      break;
    case PrintGlyph::save:
      painter.drawPolygon(QPolygonF({QPointF(4, 3), QPointF(17, 3), QPointF(21, 7), QPointF(21, 21), QPointF(4, 21)}));
      painter.drawRect(QRectF(8, 3, 8, 5));
      painter.drawRect(QRectF(7.5, 13, 10, 8));
      break;
    case PrintGlyph::pdfFile: {
      painter.drawPolygon(QPolygonF({QPointF(5, 2), QPointF(14, 2), QPointF(19, 7), QPointF(19, 22), QPointF(5, 22)}));
      painter.drawPolyline(QPolygonF({QPointF(14, 2), QPointF(14, 7), QPointF(19, 7)}));
      QFont font = painter.font();
      // Scaled like the strokes: in a 48-pixel box the text is 12 pixels high. The caller's
      // restore() puts the old font back.
      font.setPixelSize(6);
      font.setBold(true);
      painter.setFont(font);
      painter.drawText(QRectF(5, 11, 14, 8), Qt::AlignCenter, QStringLiteral("PDF"));
      break;
    }
    case PrintGlyph::printer:
      painter.drawRect(QRectF(7, 2.5, 10, 5.5));
      painter.drawRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
      painter.drawRect(QRectF(7, 13.5, 10, 8));
      painter.drawLine(QPointF(9.5, 17), QPointF(14.5, 17));
      break;
  }
}

}  // namespace

// Each axis is scaled on its own, so a box that is not square stretches the glyph. The save and
// restore pair shields the caller from the pen, brush, font and transform set on the way.
void paintPrintGlyph(QPainter& painter, PrintGlyph glyph, const QRectF& box, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  drawGlyph(painter, glyph, color);
  painter.restore();
}

PrintGlyphView::PrintGlyphView(PrintGlyph glyph, qreal size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), glyph_(glyph), color_(color) {
  // Rounded up so that a fractional size is not cut: 18.5 gives a 19-pixel square.
  const int side = static_cast<int>(std::ceil(size));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TranslucentBackground);
}

// The colour is looked up at each paint instead of being stored, so a repaint after a theme change
// uses the new one.
void PrintGlyphView::paintEvent(QPaintEvent*) {
  QColor color;
  if (color_) {
    color = *color_;
  } else if (const std::optional<QColor> icon = iconThemeOf(this).color) {
    color = *icon;
  } else {
    color = themeForPainting(this).scheme.onSurface;
  }
  QPainter painter(this);
  paintPrintGlyph(painter, glyph_, QRectF(rect()), color);
}

}  // namespace qv
