/*
 * Paints the tag label, the tick and the mixed mark as vector shapes, and wraps the first two in a
 * small widget. The two glyph paths are stroked, not filled, on a 24-unit grid and scaled to the
 * box. The widget looks up its colour while painting, so a scope change needs a repaint and
 * nothing more.
 */
#include "ui/tags/tag_glyphs.h"

#include "ui/foundation/scope.h"
#include "ui/lucide_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr qreal kTagGlyphGrid = 24;
constexpr qreal kTagGlyphStroke = 2;
constexpr qreal kMixedMarkWidth = 8;
constexpr qreal kMixedMarkHeight = 1.6;

// A label with a cut corner and its eyelet, and a plain tick.
const QPainterPath& tagGlyphPath(TagGlyph glyph) {
  // Function statics, so the path data is parsed on the first call and shared afterwards.
  static const QPainterPath tag = parseSvgPathData(
      {u"M3 4.5V11a2 2 0 0 0 .6 1.4l8 8a2 2 0 0 0 2.8 0l6-6a2 2 0 0 0 0-2.8l-8-8A2 2 0 0 0 11 3H4.5A1.5 1.5 0 0 0 3 "
       u"4.5Z"_s,
       u"M8.5 7.5A1 1 0 1 1 6.5 7.5A1 1 0 1 1 8.5 7.5Z"_s});
  static const QPainterPath check = parseSvgPathData({u"M5 12.5l4.5 4.5L19 7"_s});
  return glyph == TagGlyph::tag ? tag : check;
}

}  // namespace

void paintTagGlyph(QPainter& painter, TagGlyph glyph, const QRectF& box, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  // The width sets both scales, so the glyph keeps its shape and the stroke shrinks with it: in an
  // 18 box the factor is 0.75 and the stroke 1.5.
  painter.scale(box.width() / kTagGlyphGrid, box.width() / kTagGlyphGrid);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, kTagGlyphStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(tagGlyphPath(glyph));
  painter.restore();
}

void paintTagMixedMark(QPainter& painter, const QRectF& box, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  // Unlike the glyphs, the bar keeps its 8 × 1.6 size whatever the box; the box just gives the
  // centre.
  const QRectF bar(box.center().x() - kMixedMarkWidth / 2, box.center().y() - kMixedMarkHeight / 2, kMixedMarkWidth,
                   kMixedMarkHeight);
  painter.drawRoundedRect(bar, kMixedMarkHeight / 2, kMixedMarkHeight / 2);
  painter.restore();
}

TagGlyphView::TagGlyphView(TagGlyph glyph, qreal size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), glyph_(glyph), size_(size), color_(color) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  resize(sizeHint());
}

void TagGlyphView::setColor(std::optional<QColor> color) {
  if (color == color_) return;
  color_ = color;
  update();
}

QColor TagGlyphView::resolvedColor() const {
  // An explicit colour wins, then the icon theme's, then onSurface of the scheme.
  if (color_) return *color_;
  auto* self = const_cast<TagGlyphView*>(this);
  if (const std::optional<QColor> icon = iconThemeOf(self).color) return *icon;
  return themeForPainting(self).scheme.onSurface;
}

QSize TagGlyphView::sizeHint() const {
  // Rounded up so that a fractional size still fits: 17.5 gives 18.
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void TagGlyphView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintTagGlyph(painter, glyph_, QRectF((width() - size_) / 2, (height() - size_) / 2, size_, size_), resolvedColor());
}

bool TagGlyphView::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type()) update();
  return QWidget::event(event);
}

}  // namespace qv
