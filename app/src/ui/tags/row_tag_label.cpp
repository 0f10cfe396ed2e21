#include "ui/tags/row_tag_label.h"

#include "ui/control_paint.h"
#include "ui/foundation/cached_pixmap.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/static_text_cache.h"
#include "ui/tags/meta_text_width.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_extensions.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qv {
namespace {

constexpr int kRowTagPadX = 5;
constexpr int kRowTagPadY = 2;
constexpr int kRowTagBorder = 1;
constexpr qreal kRowTagRadius = 4;
constexpr qreal kRowTagBorderAlpha = 0.18;
constexpr int kRowTagDot = 8;
constexpr int kRowTagDotGap = 4;

int ceiled(qreal value) { return static_cast<int>(std::ceil(value)); }
int rounded(qreal value) { return static_cast<int>(std::lround(value)); }

// A label's border, stroked once per size, colour and pixel ratio: a list
// paints every row's labels at each frame, and the antialiased rounded
// stroke was the most of their cost.
QPixmap rowTagBorder(QSize size, const QColor& color, qreal ratio) {
  return cachedPaintedPixmap(
      QStringLiteral("qv-row-tag-border:%1").arg(color.rgba(), 0, 16), size, ratio, [&](QPainter& painter) {
        painter.setPen(QPen(color, kRowTagBorder));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), kRowTagRadius,
                                kRowTagRadius);
      });
}

}  // namespace

RowTagLabel::RowTagLabel(QString name, int color, TextStyle style)
    : name_(std::move(name)), color_(color), style_(std::move(style)) {}

bool RowTagLabel::hasDot() const { return color_ != TagPalette::kNeutralSlot; }

RowTagLabel::Metrics::Metrics(QWidget* context, const TextStyle& style) : measures(context) {
  const QFontMetricsF metrics(measures.scaler.scaled(style.font(measures.base)));
  ascent = metrics.ascent();
  nameHeight = ceiled(metrics.height());
}

RowTagLabel::Geometry RowTagLabel::layout(QWidget* context) const { return layout(Metrics(context, style_)); }

RowTagLabel::Geometry RowTagLabel::layout(const Metrics& metrics) const {
  const qreal factor = metrics.measures.scaler.factor;
  const int nameWidth = ceiled(measuredMetaTextWidth(metrics.measures, style_, name_));
  const int nameHeight = metrics.nameHeight;
  const qreal ascent = metrics.ascent;
  // The dot's centre a quarter of the font size above the name's baseline.
  const qreal dotBaseline = factor * style_.size / 4 + kRowTagDot / 2.0;
  // The line of dot and name, set on one baseline: its extent above and
  // below the baseline, rounded out to whole pixels.
  const qreal above = std::max<qreal>(hasDot() ? dotBaseline : 0, ascent);
  const qreal below = std::max<qreal>({0, hasDot() ? kRowTagDot - dotBaseline : 0, nameHeight - ascent});
  const int lineWidth = ceiled((hasDot() ? kRowTagDot + kRowTagDotGap : 0) + nameWidth);
  const int lineHeight = ceiled(above + below);
  const int padX = kRowTagPadX + kRowTagBorder;
  const int padY = kRowTagPadY + kRowTagBorder;
  const QRect inner(padX, padY, lineWidth, lineHeight);
  // The line's baseline at half the inner height plus the shift.
  const qreal shift = factor * style_.size / 4;
  const int lineTop = padY + rounded(lineHeight / 2.0 + shift - above);
  Geometry geometry;
  geometry.size = QSize(lineWidth + 2 * padX, lineHeight + 2 * padY);
  geometry.clip = inner.intersected(QRect(padX, lineTop, lineWidth, lineHeight));
  if (hasDot()) geometry.dot = QRect(padX, lineTop + rounded(above - dotBaseline), kRowTagDot, kRowTagDot);
  geometry.nameBox = QRect(padX + (hasDot() ? kRowTagDot + kRowTagDotGap : 0), lineTop + rounded(above - ascent),
                           nameWidth, nameHeight);
  geometry.baseline = padY + lineHeight / 2.0 + shift;
  return geometry;
}

void RowTagLabel::paint(QPainter& painter, QPoint origin, const Geometry& geometry, QWidget* context) const {
  const AppTheme& theme = themeForPainting(context);
  painter.save();
  painter.translate(origin);
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1;
  painter.drawPixmap(QPointF(0, 0),
                     rowTagBorder(geometry.size, withAlpha(theme.scheme.onSurface, kRowTagBorderAlpha), ratio));
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (!geometry.dot.isEmpty()) {
    painter.setClipRect(geometry.clip.intersected(geometry.dot));
    painter.setPen(Qt::NoPen);
    painter.setBrush(TagPalette::of(theme).color(color_));
    painter.drawEllipse(QRectF(geometry.dot));
  }
  painter.setClipRect(geometry.clip.intersected(geometry.nameBox));
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(style_.color.isValid() ? style_.color : theme.scheme.onSurface);
  // Tag names repeat over a list's rows: each is laid out once per font.
  const QFont font = metaTextFont(context, style_);
  painter.setFont(font);
  painter.drawStaticText(QPointF(geometry.nameBox.topLeft()), staticTextFor(name_, font));
  painter.restore();
}

}  // namespace qv
