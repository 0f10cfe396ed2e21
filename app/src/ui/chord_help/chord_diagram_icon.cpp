/*
 * Draws a small guitar chord box from a fixed 24-unit design and wraps it in a square widget.
 * Painting runs from paintEvent through paint, which moves to the rectangle's corner, to
 * paintGlyph, which maps the design with placement and passes the geometry on. The widget keeps
 * its resolved edge and colour in look_; refresh works them out at construction and on scope
 * changes, and both paintEvent and sizeHint read them from there.
 */
#include "ui/chord_help/chord_diagram_icon.h"

#include "ui/foundation/scope.h"
#include "ui/theme/icon_theme.h"

#include <QPainter>
#include <array>
#include <cmath>

namespace qv {

GlyphPlacement GuitarChordGlyphPainter::placement(const QSizeF& size, std::optional<qreal> inkHeight) {
  if (!inkHeight) return {size.width() / 24, 0, 0};
  // The ink runs from y 3.5 (nut centre 4.75 less half its 2.5 width) to 21.6 (string end 21 plus
  // half of 1.2), hence 18.1. In a 24 by 24 box with ink height 18.1, k is 1, dx is 0 and dy is
  // round(2.95) − 3.5 = −0.5, so the nut's top lands on y 3.
  const qreal k = *inkHeight / 18.1;
  return {k, (size.width() - 24 * k) / 2, std::round((size.height() - *inkHeight) / 2) - 3.5 * k};
}

DiagramGeometry GuitarChordGlyphPainter::designGeometry(const QColor& color) {
  DiagramGeometry g;
  g.add(DiagramLine{{4, 4.75}, {20, 4.75}, 2.5, color, Qt::RoundCap});
  for (qreal x : {4.0, 7.2, 10.4, 13.6, 16.8, 20.0}) g.add(DiagramLine{{x, 4.75}, {x, 21}, 1.2, color, Qt::RoundCap});
  QColor fret = color;
  fret.setAlphaF(0.75F);
  for (qreal y : {10.2, 15.6}) g.add(DiagramLine{{4, y}, {20, y}, 1.1, fret, Qt::RoundCap});
  // The x values repeat string positions from the loop above, so dots and strings must move
  // together.
  for (const QPointF& dot : {QPointF(16.8, 8.1), QPointF(10.4, 12.9), QPointF(7.2, 18.3)}) {
    g.add(DiagramCircle{dot, 2.1, color, std::nullopt});
  }
  return g;
}

void GuitarChordGlyphPainter::paintGlyph(QPainter& painter, const QSizeF& size, const QColor& color,
                                         std::optional<qreal> inkHeight) {
  const GlyphPlacement at = placement(size, inkHeight);
  painter.save();
  painter.translate(at.dx, at.dy);
  painter.scale(at.scale, at.scale);
  paintDiagramGeometry(painter, designGeometry(color));
  painter.restore();
}

void GuitarChordGlyphPainter::paint(QPainter& painter, const QRectF& rect) const {
  painter.save();
  painter.translate(rect.topLeft());
  paintGlyph(painter, rect.size(), color, inkHeight);
  painter.restore();
}

bool GuitarChordGlyphPainter::shouldRepaint(const GuitarChordGlyphPainter& previous) const {
  return color != previous.color || inkHeight != previous.inkHeight;
}

ChordDiagramIconLook resolveChordDiagramIconLook(std::optional<qreal> size, std::optional<QColor> color,
                                                 std::optional<qreal> ambientSize, std::optional<QColor> ambientColor) {
  return {size.value_or(ambientSize.value_or(24)), color.value_or(ambientColor.value_or(QColor::fromRgba(0xFF000000)))};
}

ChordDiagramIcon::ChordDiagramIcon(std::optional<qreal> size, std::optional<QColor> color,
                                   std::optional<qreal> inkHeight, QWidget* parent)
    : QWidget(parent), size_(size), color_(std::move(color)), inkHeight_(inkHeight) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Also when it was made where no scope stood and is moved below one.
  if (!size_ || !color_) onScopeChainChange(this, [this] { refresh(); });
  refresh();
}

void ChordDiagramIcon::refresh() {
  // An icon given both reads no scope, so depends on none.
  const IconTheme ambient = size_ && color_ ? IconTheme{} : iconThemeOf(this);
  const ChordDiagramIconLook next = resolveChordDiagramIconLook(size_, color_, ambient.size, ambient.color);
  // look_ still holds the previous look here, which is why it is replaced last. An edge of 18.5
  // fixes the widget at 19 pixels while the glyph is still drawn at 18.5.
  if (next.size != look_.size) {
    const int edge = static_cast<int>(std::ceil(next.size));
    setFixedSize(edge, edge);
  }
  if (next.size != look_.size || next.color != look_.color) update();
  look_ = next;
}

QSize ChordDiagramIcon::sizeHint() const {
  const int edge = static_cast<int>(std::ceil(look_.size));
  return {edge, edge};
}

void ChordDiagramIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  GuitarChordGlyphPainter{look_.color, inkHeight_}.paint(painter, QRectF(0, 0, look_.size, look_.size));
}

bool ChordDiagramIcon::event(QEvent* event) {
  // A scope change can alter the ambient theme. The base class still gets the event afterwards.
  if (event->type() == ScopeChangeEvent::type()) refresh();
  return QWidget::event(event);
}

}  // namespace qv
