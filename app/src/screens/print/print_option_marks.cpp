/*
 * Draws the marks that picture the print options. Each public maker pairs a grid size with one
 * drawing function and goes through makeMark to printOptionMark, which creates the KeylineMark and
 * installs its painter. At paint time that painter scales the grid to the box, settles the ink and
 * calls the drawing. The drawing functions share one painter state and, apart from paintG7, do not
 * restore it, so each sets the pen and brush it needs before using them.
 */
#include "screens/print/print_option_marks.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"

#include <QPainterPath>
#include <QPen>
#include <QtMath>
#include <array>
#include <cmath>
#include <vector>

namespace qv {
namespace {

// The default square cap runs half the pen's width past a line's end; callers that need the stroke
// to stop exactly at its end points pass a flat cap.
QPen markStroke(const QColor& ink, qreal width, Qt::PenCapStyle cap = Qt::SquareCap,
                Qt::PenJoinStyle join = Qt::MiterJoin) {
  QPen pen(ink, width, Qt::SolidLine, cap, join);
  return pen;
}

// The stroke is centred on the rectangle's edge, so callers inset the rectangle by half the pen
// width to stay on the grid.
void strokeMarkRect(QPainter& painter, const QRectF& rect, const QColor& ink, qreal width, qreal radius = 0) {
  painter.setPen(markStroke(ink, width));
  painter.setBrush(Qt::NoBrush);
  if (radius > 0) {
    painter.drawRoundedRect(rect, radius, radius);
  } else {
    painter.drawRect(rect);
  }
}

// fillRect uses neither the pen nor the brush, so this works whatever state the painter was left
// in.
void fillMarkRect(QPainter& painter, const QRectF& rect, const QColor& ink) { painter.fillRect(rect, ink); }

// A rectangle from its two corners.
QRectF cornersRect(qreal left, qreal top, qreal right, qreal bottom) {
  return {QPointF(left, top), QPointF(right, bottom)};
}

// The inline form uses a 24-unit wide grid, with the bars and the G7 all centred on y 9. The other
// form uses 20 units, with the G7 ending at 11.6 and the lyric bar starting at 14.6.
// chordPositionMark must pass the matching grid.
void drawChordPosition(QPainter& painter, bool inlineChords, const QColor& ink, const QColor& accent) {
  if (inlineChords) {
    fillMarkRect(painter, cornersRect(1, 7.75, 3.5, 10.25), ink);
    fillMarkRect(painter, cornersRect(20.5, 7.75, 23, 10.25), ink);
    paintG7(painter, cornersRect(4, 3.2, 20, 14.8), accent);
  } else {
    paintG7(painter, cornersRect(2, 0, 18, 11.6), accent);
    fillMarkRect(painter, cornersRect(0, 14.6, 20, 18), ink);
  }
}

// The bucket's handle and drip, made once.
const QPainterPath& bucketHandlePath() {
  static const QPainterPath path = [] {
    QPainterPath handle;
    // The circle has its centre at (6.2, 4.3) and a radius of 3.5.
    const QRectF circle(6.2 - 3.5, 4.3 - 3.5, 7, 7);
    // 140° clockwise through 200° on screen is, in Qt's counter-clockwise
    // angles, from -140° back by 200°.
    handle.arcMoveTo(circle, -140);
    // A negative sweep runs clockwise in Qt. It ends at -340°, the same as 20°, on the right side
    // of the circle.
    handle.arcTo(circle, -140, -200);
    return handle;
  }();
  return path;
}

const QPainterPath& bucketDripPath() {
  static const QPainterPath path = [] {
    QPainterPath drip;
    // Starts at the drop's tip, goes down to the right shoulder, round the bottom to the left
    // shoulder, and back to the tip when the path is closed.
    drip.moveTo(16.8, 7.4);
    drip.lineTo(18.6, 10.6);
    // The large arc of radius 2 from (18.6, 10.6) round the bottom to
    // (15, 10.6): its centre lies below the chord's middle.
    const qreal halfChord = 1.8;
    // Pythagoras with radius 2: sqrt(4 - 3.24) is about 0.87, so the centre lies at about (16.8,
    // 11.47).
    const qreal drop = std::sqrt(4.0 - halfChord * halfChord);
    const QPointF centre(16.8, 10.6 + drop);
    const qreal start = qRadiansToDegrees(std::atan2(drop, halfChord));
    // Seen from the centre, the right shoulder is at about 25.8°. Sweeping clockwise by 180 + 51.7
    // = 231.7° ends at about 154.2°, which is the left shoulder at (15, 10.6).
    drip.arcTo(QRectF(centre.x() - 2, centre.y() - 2, 4, 4), start, -(180 + 2 * start));
    drip.closeSubpath();
    return drip;
  }();
  return path;
}

void drawChordShading(QPainter& painter, bool shaded, const QColor& ink) {
  if (shaded) {
    QColor tint = ink;
    // A quarter of the ink's own opacity, so a translucent ink stays in proportion: 1.0 gives 0.25
    // and 0.6 gives 0.15.
    tint.setAlphaF(ink.alphaF() * 0.25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    // Reaches 2.5 units past the 20 by 18 grid on each side, so the tint frames the whole mark.
    painter.drawRoundedRect(QRectF(-2.5, -2.5, 25, 23), 3, 3);
  }
  // Without this the tint's brush would still be set, and drawPath would fill the open arc of the
  // handle.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(markStroke(ink, 1.6, Qt::FlatCap, Qt::RoundJoin));
  painter.drawPath(bucketHandlePath());
  // A square standing on its corner, with its centre at (8, 7.8) and its corners 5.2 units away.
  // It is solid when shaded and an outline otherwise.
  const std::array<QPointF, 4> body{QPointF(8, 2.6), QPointF(13.2, 7.8), QPointF(8, 13), QPointF(2.8, 7.8)};
  if (shaded) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
  } else {
    painter.setPen(markStroke(ink, 1.6, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
  }
  painter.drawPolygon(body.data(), static_cast<int>(body.size()));
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawPath(bucketDripPath());
  fillMarkRect(painter, cornersRect(0, 14.8, 20, 18), ink);
}

void drawColumns(QPainter& painter, PrintColumns columns, const QColor& ink) {
  // An inset of 0.6 with a pen of 1.2 puts the frame's outer edge exactly on the 15 by 18 grid.
  strokeMarkRect(painter, QRectF(0.6, 0.6, 13.8, 16.8), ink, 1.2, 0.6);
  for (const qreal y : {3.9, 6.9, 9.9, 12.9}) {
    if (columns == PrintColumns::one) {
      fillMarkRect(painter, cornersRect(2.5, y, 12.5, y + 1.2), ink);
    } else {
      fillMarkRect(painter, cornersRect(2.5, y, 6.4, y + 1.2), ink);
      if (columns == PrintColumns::two) fillMarkRect(painter, cornersRect(8.6, y, 12.5, y + 1.2), ink);
    }
  }
  if (columns != PrintColumns::auto_) return;
  QPainterPath letter;
  // The hole of the A lies inside the outline and runs in the same direction, so a winding fill
  // would paint it over. With the odd-even rule it counts as crossed twice and stays open.
  letter.setFillRule(Qt::OddEvenFill);
  const std::array<QPointF, 8> outline{QPointF(7.1, 13.2),  QPointF(9.2, 6.9),   QPointF(11.2, 6.9),
                                       QPointF(13.3, 13.2), QPointF(11.7, 13.2), QPointF(11.27, 11.9),
                                       QPointF(9.13, 11.9), QPointF(8.7, 13.2)};
  letter.addPolygon(QPolygonF(QList<QPointF>(outline.begin(), outline.end())));
  letter.closeSubpath();
  const std::array<QPointF, 3> hole{QPointF(10.2, 8.7), QPointF(10.9, 10.8), QPointF(9.5, 10.8)};
  letter.addPolygon(QPolygonF(QList<QPointF>(hole.begin(), hole.end())));
  letter.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawPath(letter);
}

void drawMargins(QPainter& painter, PrintMargins margins, const QColor& ink) {
  strokeMarkRect(painter, QRectF(0.7, 0.7, 13.6, 16.6), ink, 1.4);
  // The block stands for the printed area: an inset of 4 leaves 7 by 10 units, and the narrow one
  // of 2.2 leaves 10.6 by 13.6.
  const qreal inset = margins == PrintMargins::narrow ? 2.2 : 4.0;
  fillMarkRect(painter, cornersRect(inset, inset, 15 - inset, 18 - inset), ink);
}

using MarkPolyline = std::vector<QPointF>;

// The strokes of one capital in letter units (3 wide, 4 high).
std::vector<MarkPolyline> paperLetterStrokes(QChar letter) {
  // Covers just the characters that paperMarkLetters returns. Another one has no strokes and would
  // leave a blank space in drawPaper, so new letters there need a case here.
  switch (letter.unicode()) {
    case u'L': return {{{0, 0}, {0, 4}, {2, 4}}};
    case u'T': return {{{0, 0}, {3, 0}}, {{1.5, 0}, {1.5, 4}}};
    case u'R': return {{{0, 4}, {0, 0}, {2, 0}, {2.6, 0.6}, {2.6, 1.5}, {2, 2}, {0, 2}}, {{1.2, 2}, {2.8, 4}}};
    case u'A': return {{{0, 4}, {1.5, 0}, {3, 4}}, {{0.6, 2.5}, {2.4, 2.5}}};
    case u'4': return {{{2.2, 4}, {2.2, 0}, {0, 2.8}, {3, 2.8}}};
    default: return {};
  }
}

void drawPaper(QPainter& painter, PrintPaper paper, const QColor& ink) {
  strokeMarkRect(painter, cornersRect(0.6, 0.6, 14.4, 17.4), ink, 1.2);
  const QString letters = paperMarkLetters(paper);
  const qreal advance = 3.5;
  // Centres the letters on the 15-unit sheet. An advance is 3 units of letter and 0.5 of gap, and
  // the last gap is taken off: "LTR" is 10 wide and starts at 2.5, "A4" is 6.5 wide and starts at
  // 4.25.
  qreal x = (15 - (letters.size() * advance - 0.5)) / 2;
  const qreal y = 7;
  painter.setPen(markStroke(ink, 0.5));
  painter.setBrush(Qt::NoBrush);
  for (const QChar letter : letters) {
    for (const MarkPolyline& line : paperLetterStrokes(letter)) {
      QPolygonF stroke;
      for (const QPointF& point : line) stroke << QPointF(x + point.x(), y + point.y());
      painter.drawPolyline(stroke);
    }
    x += advance;
  }
}

void drawLineSpacing(QPainter& painter, PrintLineSpacing spacing, const QColor& ink) {
  // g is the distance from the middle line, at y 9, to the outer ones. Normal spacing, with 4.5,
  // puts the lines at 4.5, 9 and 13.5, and the arrow on the left spans the same distance.
  const qreal g = lineSpacingMarkGap(spacing);
  painter.setPen(markStroke(ink, 1.2));
  painter.setBrush(Qt::NoBrush);
  painter.drawLine(QPointF(2.5, 9 - g), QPointF(2.5, 9 + g));
  painter.drawPolyline(QPolygonF({QPointF(0.5, 9 - g + 2), QPointF(2.5, 9 - g), QPointF(4.5, 9 - g + 2)}));
  painter.drawPolyline(QPolygonF({QPointF(0.5, 9 + g - 2), QPointF(2.5, 9 + g), QPointF(4.5, 9 + g - 2)}));
  // Each bar is 1.6 units high. At the widest gap, 7.5, the outer bars reach 0.7 and 17.3, still
  // inside the 18-unit grid; a gap above 8.2 would run off it.
  for (const qreal centre : {9 - g, 9.0, 9 + g})
    fillMarkRect(painter, cornersRect(7, centre - 0.8, 24, centre + 0.8), ink);
}

KeylineMark* makeMark(PrintMarkFrame frame, qreal size, std::optional<QColor> color, std::optional<QColor> accent,
                      PrintMarkDrawing drawing, QWidget* parent) {
  return printOptionMark(frame, size, color, accent, std::move(drawing), parent);
}

}  // namespace

// The mark gets the grid's proportions as its aspect, 15 by 18 giving about 0.83, and a painter
// that holds its own copies of the colours and the drawing. The drawing must use the coordinates
// of the grid in `frame`, as nothing else ties the two together.
KeylineMark* printOptionMark(PrintMarkFrame frame, qreal size, std::optional<QColor> color,
                             std::optional<QColor> accent, PrintMarkDrawing drawing, QWidget* parent) {
  auto* mark = new KeylineMark(size, frame.keyline, frame.grid.width() / frame.grid.height(), {}, parent);
  // The painter lives in the mark, so the mark is there whenever it runs.
  mark->setPainter(
      [mark, color, accent, grid = frame.grid, drawing = std::move(drawing)](QPainter& painter, const QSizeF& box) {
        painter.scale(box.width() / grid.width(), box.height() / grid.height());
        // Settled at each paint, so a mark without a colour of its own follows the theme. Without
        // an accent, the drawing gets the ink in its place.
        const QColor ink = printMarkInk(mark, color);
        drawing(painter, ink, accent.value_or(ink));
      },
      false);
  return mark;
}

QColor printMarkInk(QWidget* mark, const std::optional<QColor>& color) {
  if (color) return *color;
  // Only an icon colour someone set around the mark counts, not the
  // theme's default icon colour.
  for (const IconThemeScope* scope = scopeOf<IconThemeScope>(mark); scope;
       scope = scopeOf<IconThemeScope>(scopeParent(scope->host()))) {
    // The search goes outward from the mark, so the nearest scope with a colour wins, and a scope
    // that sets none is passed over.
    if (scope->iconTheme().color) return *scope->iconTheme().color;
  }
  return themeForPainting(mark).scheme.onSurface;
}

// Draws the letters as strokes: the G takes the left 56% of the box and the 7 the right 36%, with
// 8% between them. In a box 16 units wide that is 8.96, 5.76 and 1.28. The clips set here are
// undone by the restore.
void paintG7(QPainter& painter, const QRectF& box, const QColor& color) {
  painter.save();
  painter.setPen(markStroke(color, 2.2, Qt::FlatCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  const QRectF g(box.left(), box.top(), box.width() * 0.56, box.height());
  painter.setClipRect(g);
  QPainterPath arc;
  // Inset by half the pen width of 2.2, so the ring's stroke stays inside the clip.
  const QRectF ring = g.adjusted(1.1, 1.1, -1.1, -1.1);
  // From the upper right (-45° on screen) round the top, the left and the
  // bottom, 315° in all.
  arc.arcMoveTo(ring, 45);
  arc.arcTo(ring, 45, 315);
  painter.drawPath(arc);
  // The arc ends at 45 + 315 = 360°, the middle of the right side, where this bar of the G begins.
  // It runs inward and stops just short of the centre.
  painter.drawLine(QPointF(g.right(), g.center().y()), QPointF(g.center().x() + 0.55, g.center().y()));
  const QRectF seven(box.left() + box.width() * 0.64, box.top(), box.width() * 0.36, box.height());
  // Replaces the clip of the G. The leg of the 7 is drawn 1.1 units past the bottom, and the clip
  // cuts its slanted end level with the box.
  painter.setClipRect(seven);
  painter.drawPolyline(
      QPolygonF({QPointF(seven.left(), seven.top() + 1.1), QPointF(seven.right() - 0.66, seven.top() + 1.1),
                 QPointF(seven.left() + seven.width() * 0.3, seven.bottom() + 1.1)}));
  painter.restore();
}

// The one maker here that takes an accent: it colours the G7, while the bars keep the ink.
KeylineMark* chordPositionMark(bool inlineChords, qreal size, std::optional<QColor> color, std::optional<QColor> accent,
                               QWidget* parent) {
  const PrintMarkFrame frame{inlineChords ? QSizeF(24, 18) : QSizeF(20, 18), 0.75};
  return makeMark(
      frame, size, color, accent,
      [inlineChords](QPainter& painter, const QColor& ink, const QColor& glyph) {
        drawChordPosition(painter, inlineChords, ink, glyph);
      },
      parent);
}

KeylineMark* chordShadingMark(bool shaded, qreal size, std::optional<QColor> color, QWidget* parent) {
  return makeMark(
      {QSizeF(20, 18), 0.75}, size, color, std::nullopt,
      [shaded](QPainter& painter, const QColor& ink, const QColor&) { drawChordShading(painter, shaded, ink); },
      parent);
}

KeylineMark* columnsMark(PrintColumns columns, qreal size, std::optional<QColor> color, QWidget* parent) {
  return makeMark(
      {QSizeF(15, 18), 5.0 / 6.0}, size, color, std::nullopt,
      [columns](QPainter& painter, const QColor& ink, const QColor&) { drawColumns(painter, columns, ink); }, parent);
}

KeylineMark* marginsMark(PrintMargins margins, qreal size, std::optional<QColor> color, QWidget* parent) {
  return makeMark(
      {QSizeF(15, 18), 5.0 / 6.0}, size, color, std::nullopt,
      [margins](QPainter& painter, const QColor& ink, const QColor&) { drawMargins(painter, margins, ink); }, parent);
}

KeylineMark* paperMark(PrintPaper paper, qreal size, std::optional<QColor> color, QWidget* parent) {
  return makeMark(
      {QSizeF(15, 18), 5.0 / 6.0}, size, color, std::nullopt,
      [paper](QPainter& painter, const QColor& ink, const QColor&) { drawPaper(painter, paper, ink); }, parent);
}

KeylineMark* lineSpacingMark(PrintLineSpacing spacing, qreal size, std::optional<QColor> color, QWidget* parent) {
  return makeMark(
      {QSizeF(24, 18), 0.75}, size, color, std::nullopt,
      [spacing](QPainter& painter, const QColor& ink, const QColor&) { drawLineSpacing(painter, spacing, ink); },
      parent);
}

// Each character returned here needs its strokes in paperLetterStrokes.
QString paperMarkLetters(PrintPaper paper) {
  return paper == PrintPaper::letter ? QStringLiteral("LTR") : QStringLiteral("A4");
}

qreal lineSpacingMarkGap(PrintLineSpacing spacing) {
  switch (spacing) {
    case PrintLineSpacing::compact: return 3.0;
    case PrintLineSpacing::normal: return 4.5;
    case PrintLineSpacing::relaxed: return 6.0;
    case PrintLineSpacing::doubleSpaced: return 7.5;
  }
  // Reached only by a value outside the enumerators; it gets the compact gap. As the switch has no
  // default, compilers can warn when a new spacing lacks a case.
  return 3.0;
}

}  // namespace qv
