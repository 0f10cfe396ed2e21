/*
 * Paints small icons from fixed coordinates in a 24 unit grid, so one set of numbers serves any
 * box size. paintEvent centres and scales the grid, sets a round-ended pen in the glyph's colour
 * and then draws by kind, with filled shapes changing the brush or pen for themselves. Kind and
 * colour are set at construction and have no setters.
 */
#include "screens/stage/stage_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace qv::detail {

StageGlyph::StageGlyph(StageGlyphKind kind, QColor color, QWidget* parent)
    : QWidget(parent), kind_(kind), color_(std::move(color)) {
  // Clicks go to the widget underneath, so a glyph laid on a button doesn't swallow them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StageGlyph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The glyphs sit in the middle 24 of a 40 box, as the strip's icons do.
  const qreal side = std::min(width(), height()) * 0.6;
  // A 40 by 40 box gives a side of 24, an origin at (8, 8) and a scale of 1. A 60 by 40 box keeps
  // that side and moves the origin to (18, 8).
  p.translate((width() - side) / 2, (height() - side) / 2);
  p.scale(side / 24, side / 24);
  QPen pen(color_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (kind_) {
    case StageGlyphKind::close:
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
    case StageGlyphKind::musicNote:
      p.drawLine(QPointF(15, 4), QPointF(15, 16));
      p.drawLine(QPointF(15, 4), QPointF(20, 6));
      p.setBrush(color_);
      // The pen is still on and adds one unit all round, so the head spans 7 to 16 and meets the
      // stem at 15.
      p.drawEllipse(QPointF(11.5, 17), 3.5, 3);
      break;
    case StageGlyphKind::comment: {
      QPainterPath bubble;
      bubble.addRoundedRect(QRectF(3, 4, 18, 12), 3, 3);
      p.drawPath(bubble);
      p.drawPolyline(QPolygonF({QPointF(8, 16), QPointF(8, 20), QPointF(12, 16)}));
      break;
    }
    case StageGlyphKind::textSmaller:
    case StageGlyphKind::textBigger: {
      QFont font = p.font();
      // The painter's scale applies to text as well, so these sizes are in grid units.
      font.setPixelSize(kind_ == StageGlyphKind::textBigger ? 16 : 11);
      font.setBold(true);
      p.setFont(font);
      p.drawText(QRectF(1, 2, 16, 20), Qt::AlignCenter, QStringLiteral("A"));
      p.drawLine(QPointF(17, 12), QPointF(23, 12));
      if (kind_ == StageGlyphKind::textBigger) p.drawLine(QPointF(20, 9), QPointF(20, 15));
      break;
    }
    case StageGlyphKind::sun:
      p.drawEllipse(QPointF(12, 12), 4, 4);
      for (int i = 0; i < 8; ++i) {
        // Each ray starts again from the saved transform, so i = 3 turns by 135 degrees and not by
        // the sum of the earlier turns.
        p.save();
        p.translate(12, 12);
        p.rotate(45.0 * i);
        p.drawLine(QPointF(0, -7), QPointF(0, -9.5));
        p.restore();
      }
      break;
    case StageGlyphKind::moon: {
      QPainterPath moon;
      moon.addEllipse(QPointF(12, 12), 8, 8);
      QPainterPath cut;
      cut.addEllipse(QPointF(16, 8), 7, 7);
      // A stroke around the crescent would thicken its thin tips, so it is filled without a pen.
      p.setPen(Qt::NoPen);
      p.setBrush(color_);
      p.drawPath(moon.subtracted(cut));
      break;
    }
    case StageGlyphKind::sidebar:
    case StageGlyphKind::sidebarFilled:
      p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
      if (kind_ == StageGlyphKind::sidebarFilled) {
        p.setBrush(color_);
        p.drawRect(QRectF(14, 4, 7, 16));
      } else {
        p.drawLine(QPointF(14, 4), QPointF(14, 20));
      }
      break;
  }
}

}  // namespace qv::detail
