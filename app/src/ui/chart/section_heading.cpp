/*
 * Measures, lays out and paints a section's heading row. The constructor measures the full label
 * once; `layout` then decides how much of it fits, and `paint` draws from the size, shown label
 * and label width which that left behind. `drySize` answers the same size question without
 * changing anything, and `layout` takes its size from it, so the two agree.
 */
#include "ui/chart/section_heading.h"

#include "chordpro/chart_geometry.h"
#include "settings/app_theme_choice.h"
#include "ui/foundation/settings_scopes.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kLabelInsetX = 6;
constexpr qreal kLabelInsetY = 1;
// Twice the label's inset: 6 on the left and 6 on the right. The extra height is likewise 1 above
// and 1 below.
constexpr qreal kHeadingBoxExtraWidth = 12;
constexpr qreal kHeadingBoxExtraHeight = 2;
// The gap under the box. It belongs to the row's height, so `paint` takes it off again before
// placing the box and the rule.
constexpr qreal kBelow = 2;
constexpr qreal kHeadingRadius = 3;

}  // namespace

// ---------------------------------------------------------------- heading row

ChartSectionHeading::ChartSectionHeading(QString label, ChartTextStyle style, QColor background,
                                         ChartTextMetrics* metrics)
    : label_(std::move(label)), style_(std::move(style)), background_(std::move(background)) {
  ChartTextMetrics own;
  // Used only while constructing; no reference to the caller's metrics is kept.
  ChartTextMetrics& measure = metrics ? *metrics : own;
  naturalLabelWidth_ = measure.width(label_, style_);
  lineHeight_ = measure.lineHeight(style_);
  baseline_ = baselineInLineBox(style_);
  shownLabel_ = label_;
  labelWidth_ = naturalLabelWidth_;
}

qreal ChartSectionHeading::height(qreal lineHeight, bool first, qreal spacingFactor) {
  return sectionHeadingHeight(lineHeight, first, spacingFactor);
}

QColor ChartSectionHeading::outlineColour() const { return lerpColour(style_.color, background_, 0.5); }

void ChartSectionHeading::setBackground(const QColor& background) {
  if (background_ == background) return;
  background_ = background;
  markNeedsPaint();
}

QSizeF ChartSectionHeading::drySize(const ChartHeaderConstraints& c) const {
  // With a width of 100 the label gets at most 88; a width under 12 leaves it 0, never a negative
  // room. A bounded row takes the whole width, since the rule runs to its end.
  const qreal labelWidth = c.hasBoundedWidth()
                               ? std::min(naturalLabelWidth_, std::max(c.maxWidth - kHeadingBoxExtraWidth, qreal(0)))
                               : naturalLabelWidth_;
  const qreal width = c.hasBoundedWidth() ? c.maxWidth : labelWidth + kHeadingBoxExtraWidth;
  return c.constrain({width, lineHeight_ + kHeadingBoxExtraHeight + kBelow});
}

qreal ChartSectionHeading::maxIntrinsicWidth() const { return naturalLabelWidth_ + kHeadingBoxExtraWidth; }

QSizeF ChartSectionHeading::layout(const ChartHeaderConstraints& c) {
  const qreal room = c.hasBoundedWidth() ? std::max(c.maxWidth - kHeadingBoxExtraWidth, qreal(0)) : naturalLabelWidth_;
  if (naturalLabelWidth_ <= room) {
    shownLabel_ = label_;
    labelWidth_ = naturalLabelWidth_;
  } else {
    shownLabel_ = QFontMetricsF(style_.font()).elidedText(label_, Qt::ElideRight, room);
    // The cut label is measured apart from the eliding, so its width is held to the room it was
    // cut for.
    labelWidth_ = std::min(chartTextWidth(shownLabel_, style_), room);
  }
  setSize(drySize(c));
  return size();
}

void ChartSectionHeading::paint(QPainter& painter) const {
  const qreal p = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  const QTransform& t = painter.worldTransform();
  // The one-pixel strokes go on device pixel centres of the device, wherever
  // the row was translated to.
  const auto snapX = [&](qreal v) { return (std::floor((v + t.dx()) * p) + 0.5) / p - t.dx(); };
  const auto snapY = [&](qreal v) { return (std::floor((v + t.dy()) * p) + 0.5) / p - t.dy(); };
  const qreal boxWidth = size().width();
  const qreal boxHeight = std::max(size().height() - kBelow, qreal(0));
  const qreal labelBox = std::min(boxWidth, labelWidth_ + kHeadingBoxExtraWidth);
  const qreal left = snapX(0);
  // One device pixel is taken off so that the stroke stays inside: a label box 62 wide has its
  // right edge at 61.5 at ratio 1.
  const qreal right = snapX(labelBox - 1 / p);
  const qreal top = snapY(0);
  const qreal bottom = snapY(boxHeight - 1 / p);
  painter.save();
  // A box without width or height would have its edges the wrong way round; then only the label is
  // drawn.
  if (left <= right && top <= bottom) {
    QPen pen(outlineColour(), 1 / p);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(QPointF(left, top), QPointF(right, bottom)), kHeadingRadius, kHeadingRadius);
    const qreal ruleY = snapY(boxHeight / 2);
    painter.drawLine(QPointF(right, ruleY), QPointF(boxWidth, ruleY));
  }
  painter.setFont(style_.font());
  painter.setPen(style_.color);
  painter.drawText(QPointF(kLabelInsetX, kLabelInsetY + baseline_), shownLabel_);
  painter.restore();
}

QList<ChartAccessibleElement> ChartSectionHeading::accessibleElements() const {
  // The whole label, even when the painted one is cut.
  return {{QStringLiteral("heading"), label_, QRectF(QPointF(), size())}};
}

std::optional<QString> sectionHeadingThemeName(QWidget* widget) {
  ThemeModeScope* scope = scopeOf<ThemeModeScope>(widget);
  if (!scope) return std::nullopt;
  ThemeModeController& controller = scope->controller();
  // Ties the widget to the controller's change signal, as the returned name is only the value of
  // this moment.
  dependOn(widget, &controller, &SettingNotifier::changed);
  return valueName(controller.value());
}

}  // namespace qv
