#include "ui/chart/section_heading.h"

#include "chordpro/chart_geometry.h"
#include "core/process_state.h"
#include "settings/app_theme_choice.h"
#include "ui/foundation/settings_scopes.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace qv {

namespace {

constexpr qreal kLabelInsetX = 6;
constexpr qreal kLabelInsetY = 1;
constexpr qreal kBoxExtraWidth = 12;
constexpr qreal kBoxExtraHeight = 2;
constexpr qreal kBelow = 2;
constexpr qreal kRadius = 3;
constexpr qreal kReadable = 4.5;

}  // namespace

// ---------------------------------------------------------------- heading row

ChartSectionHeading::ChartSectionHeading(QString label, ChartTextStyle style, QColor background)
    : label_(std::move(label)), style_(std::move(style)), background_(std::move(background)) {
  naturalLabelWidth_ = chartTextWidth(label_, style_);
  lineHeight_ = naturalLineHeight(style_);
  baseline_ = baselineInLineBox(style_);
  shownLabel_ = label_;
  labelWidth_ = naturalLabelWidth_;
}

qreal ChartSectionHeading::height(qreal lineHeight, bool first, qreal spacingFactor) {
  return sectionHeadingHeight(lineHeight, first, spacingFactor);
}

PrintedSectionHeading ChartSectionHeading::printed(const PrintContext& context, bool first, const QString& label,
                                                   const PrintedTextStyle& style, qreal lineHeight, qreal spacingFactor,
                                                   qreal availableWidth) {
  const QColor ink = style.color.value_or(QColor(Qt::black));
  PrintedSectionHeading heading;
  heading.outline = QColor::fromRgbF((ink.redF() + 1) / 2, (ink.greenF() + 1) / 2, (ink.blueF() + 1) / 2, 1);
  heading.label = context.fitPrintedText(style, label, std::max(availableWidth - kBoxExtraWidth, qreal(0)));
  heading.boxWidth = std::min(availableWidth, context.measurePrintedText(style, heading.label) + kBoxExtraWidth);
  heading.boxHeight = lineHeight + kBoxExtraHeight;
  heading.style = style;
  heading.ruleWidth = std::max(availableWidth - heading.boxWidth, qreal(0));
  heading.topPadding = first ? 0 : 7 * spacingFactor;
  heading.bottomPadding = kBelow;
  return heading;
}

QColor ChartSectionHeading::outlineColour() const { return lerpColour(style_.color, background_, 0.5); }

void ChartSectionHeading::setBackground(const QColor& background) {
  if (background_ == background) return;
  background_ = background;
  markNeedsPaint();
}

QSizeF ChartSectionHeading::drySize(const ChartHeaderConstraints& c) const {
  const qreal labelWidth = c.hasBoundedWidth()
                               ? std::min(naturalLabelWidth_, std::max(c.maxWidth - kBoxExtraWidth, qreal(0)))
                               : naturalLabelWidth_;
  const qreal width = c.hasBoundedWidth() ? c.maxWidth : labelWidth + kBoxExtraWidth;
  return c.constrain({width, lineHeight_ + kBoxExtraHeight + kBelow});
}

qreal ChartSectionHeading::maxIntrinsicWidth() const { return naturalLabelWidth_ + kBoxExtraWidth; }

QSizeF ChartSectionHeading::layout(const ChartHeaderConstraints& c) {
  const qreal room = c.hasBoundedWidth() ? std::max(c.maxWidth - kBoxExtraWidth, qreal(0)) : naturalLabelWidth_;
  if (naturalLabelWidth_ <= room) {
    shownLabel_ = label_;
    labelWidth_ = naturalLabelWidth_;
  } else {
    shownLabel_ = QFontMetricsF(style_.font()).elidedText(label_, Qt::ElideRight, room);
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
  const qreal labelBox = std::min(boxWidth, labelWidth_ + kBoxExtraWidth);
  const qreal left = snapX(0);
  const qreal right = snapX(labelBox - 1 / p);
  const qreal top = snapY(0);
  const qreal bottom = snapY(boxHeight - 1 / p);
  painter.save();
  if (left <= right && top <= bottom) {
    QPen pen(outlineColour(), 1 / p);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(QPointF(left, top), QPointF(right, bottom)), kRadius, kRadius);
    const qreal ruleY = snapY(boxHeight / 2);
    painter.drawLine(QPointF(right, ruleY), QPointF(boxWidth, ruleY));
  }
  painter.setFont(style_.font());
  painter.setPen(style_.color);
  painter.drawText(QPointF(kLabelInsetX, kLabelInsetY + baseline_), shownLabel_);
  painter.restore();
}

QList<ChartAccessibleElement> ChartSectionHeading::accessibleElements() const {
  return {{QStringLiteral("heading"), label_, QRectF(QPointF(), size())}};
}

// ---------------------------------------------------------------- colours

namespace {

qreal linear(qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

struct ColourCache {
  std::unordered_map<QString, std::unique_ptr<SectionHeadingColours>> entries;
};

ColourCache& colourCache() {
  static ColourCache cache;
  return cache;
}

const ProcessStateReset resetColourCache([] { colourCache().entries.clear(); });

QString keyOf(const QColor& a, const QColor& b, const QColor& c, const QColor& d, const std::optional<QString>& name) {
  return QStringLiteral("%1|%2|%3|%4|%5")
      .arg(a.rgba(), 8, 16)
      .arg(b.rgba(), 8, 16)
      .arg(c.rgba(), 8, 16)
      .arg(d.rgba(), 8, 16)
      .arg(name ? QStringLiteral("=") + *name : QStringLiteral("none"));
}

QColor shade(const QColor& background, qreal hue) {
  for (int i = 0; i <= 500; ++i) {
    for (qreal lightness : {0.5 + i / 1000.0, 0.5 - i / 1000.0}) {
      const QColor trial = colourFromHsl(hue, 0.65, lightness);
      if (SectionHeadingColours::contrast(trial, background) >= kReadable) return trial;
    }
  }
  return relativeLuminance(background) > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

SectionHeadingColours derive(const QColor& chord, const QColor& text, const QColor& muted, const QColor& background) {
  QColor standard = muted;
  for (int step = 1; step <= 100 && SectionHeadingColours::contrast(standard, background) < kReadable; ++step) {
    standard = lerpColour(muted, text, step / 100.0);
  }
  return {standard, shade(background, SectionHeadingColours::collisionHue(chord, 40)),
          shade(background, SectionHeadingColours::collisionHue(chord, 190))};
}

}  // namespace

qreal hueOf(const QColor& colour) {
  const QRgb rgb = colour.rgb();
  const qreal r = qRed(rgb) / 255.0;
  const qreal g = qGreen(rgb) / 255.0;
  const qreal b = qBlue(rgb) / 255.0;
  const qreal high = std::max({r, g, b});
  const qreal chroma = high - std::min({r, g, b});
  if (chroma == 0) return 0;
  qreal h = 0;
  if (high == r) {
    h = std::fmod((g - b) / chroma, 6);
  } else if (high == g) {
    h = (b - r) / chroma + 2;
  } else {
    h = (r - g) / chroma + 4;
  }
  h *= 60;
  return h < 0 ? h + 360 : h;
}

qreal relativeLuminance(const QColor& colour) {
  const QRgb rgb = colour.rgb();
  return 0.2126 * linear(qRed(rgb) / 255.0) + 0.7152 * linear(qGreen(rgb) / 255.0) +
         0.0722 * linear(qBlue(rgb) / 255.0);
}

QColor lerpColour(const QColor& a, const QColor& b, qreal t) {
  const QRgb x = a.rgba();
  const QRgb y = b.rgba();
  const auto mix = [t](int p, int q) { return std::clamp(static_cast<int>(std::lround(p + (q - p) * t)), 0, 255); };
  return QColor(mix(qRed(x), qRed(y)), mix(qGreen(x), qGreen(y)), mix(qBlue(x), qBlue(y)), mix(qAlpha(x), qAlpha(y)));
}

QColor colourFromHsl(qreal hue, qreal saturation, qreal lightness) {
  const qreal chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
  const qreal h = std::fmod(std::fmod(hue, 360) + 360, 360) / 60;
  const qreal x = chroma * (1 - std::abs(std::fmod(h, 2) - 1));
  qreal r = 0, g = 0, b = 0;
  if (h < 1) {
    r = chroma, g = x;
  } else if (h < 2) {
    r = x, g = chroma;
  } else if (h < 3) {
    g = chroma, b = x;
  } else if (h < 4) {
    g = x, b = chroma;
  } else if (h < 5) {
    r = x, b = chroma;
  } else {
    r = chroma, b = x;
  }
  const qreal m = lightness - chroma / 2;
  const auto channel = [m](qreal v) { return std::clamp(static_cast<int>(std::lround((v + m) * 255)), 0, 255); };
  return QColor(channel(r), channel(g), channel(b));
}

const SectionHeadingColours& SectionHeadingColours::resolve(const QColor& chordColour, const QColor& textColour,
                                                            const QColor& mutedColour, const QColor& background,
                                                            const std::optional<QString>& themeName) {
  auto& entries = colourCache().entries;
  const QString key = keyOf(background, mutedColour, textColour, chordColour, themeName);
  auto found = entries.find(key);
  if (found == entries.end()) {
    found =
        entries
            .emplace(key,
                     std::make_unique<SectionHeadingColours>(derive(chordColour, textColour, mutedColour, background)))
            .first;
  }
  return *found->second;
}

qreal SectionHeadingColours::contrast(const QColor& a, const QColor& b) {
  const qreal la = relativeLuminance(a);
  const qreal lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

qreal SectionHeadingColours::collisionHue(const QColor& colour, qreal wantedHue) {
  const qreal hue = hueOf(colour);
  const qreal d = std::abs(hue - wantedHue);
  return d <= 30 || d >= 330 ? 320 : wantedHue;
}

void SectionHeadingColours::resetCacheForTesting() { colourCache().entries.clear(); }

std::optional<QString> sectionHeadingThemeName(QWidget* widget) {
  ThemeModeScope* scope = scopeOf<ThemeModeScope>(widget);
  if (!scope) return std::nullopt;
  ThemeModeController& controller = scope->controller();
  dependOn(widget, &controller, &SettingNotifier::changed);
  return valueName(controller.value());
}

}  // namespace qv
