/*
 * Turns a widget's colours into the measurements and the paint of a single key cap. The colours
 * are first gathered in a scheme, from the theme or else the palette; keyCapStyle() joins them
 * with one of two sets of sizes, and both measuring and painting work from that finished style.
 * paintKeyCap() takes its outer box from keyCapSize(), so a caller that lays out with the same
 * label and style reserves exactly what is drawn, apart from the shadow. No state is kept between
 * calls.
 */
#include "ui/keyboard/key_cap_style.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"
#include "ui/theme/theme_extensions.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// Replaces the alpha instead of multiplying it, so a colour that is already translucent also ends
// at `opacity`: 0.18 gives 45.9, rounded to 46 of 255.
QColor withOpacity(QColor c, qreal opacity) {
  c.setAlpha(qRound(opacity * 255));
  return c;
}

}  // namespace

KeyCapScheme keyCapSchemeOf(const QWidget& widget) {
  const AppTheme* theme = findThemeOf(&widget);
  return theme ? keyCapSchemeFromTheme(*theme) : keyCapSchemeFromPalette(widget.palette());
}

KeyCapScheme keyCapSchemeFromTheme(const AppTheme& theme) {
  const ColorScheme& s = theme.scheme;
  KeyCapScheme k;
  k.dark = theme.isDark();
  k.surface = s.surface;
  k.onSurface = s.onSurface;
  k.onBackground = s.onSurface;
  k.onSurfaceVariant = s.onSurfaceVariant;
  k.outlineVariant = s.outlineVariant;
  k.shadow = s.shadow;
  k.surfaceContainerHigh = s.surfaceContainerHigh;
  k.surfaceContainerLow = s.surfaceContainerLow;
  return k;
}

// Fills every optional role, so the fallbacks in keyCapStyle() do not come into play for a palette
// scheme. Lightness runs from 0 to 255 and is split in the middle: a window of #202020 has 32 and
// counts as dark.
KeyCapScheme keyCapSchemeFromPalette(const QPalette& p) {
  KeyCapScheme s;
  s.dark = p.color(QPalette::Window).lightness() < 128;
  s.surface = p.color(QPalette::Window);
  s.onSurface = p.color(QPalette::WindowText);
  s.onBackground = p.color(QPalette::WindowText);
  s.onSurfaceVariant = p.color(QPalette::PlaceholderText);
  s.outlineVariant = p.color(QPalette::Mid);
  s.shadow = p.color(QPalette::Shadow);
  s.surfaceContainerHigh = p.color(QPalette::Midlight);
  s.surfaceContainerLow = p.color(QPalette::Button);
  return s;
}

KeyCapStyle keyCapStyle(const KeyCapScheme& scheme, bool large) {
  const QColor outline = scheme.outlineVariant.value_or(scheme.onBackground);
  const QColor high = scheme.surfaceContainerHigh.value_or(scheme.surface);
  const QColor low = scheme.surfaceContainerLow.value_or(scheme.surface);
  KeyCapStyle s;
  s.baseRadius = large ? 6 : 5;
  s.baseColor = outline;
  s.shadowColor = withOpacity(scheme.shadow.value_or(Qt::black), scheme.dark ? 0.35 : 0.18);
  s.shadowOffsetY = large ? 2 : 1.5;
  s.shadowBlur = large ? 4 : 3;
  s.depth = large ? 2 : 1.5;
  s.faceRadius = large ? 5 : 4;
  s.faceMinWidth = large ? 26 : 18;
  s.facePaddingX = large ? 9 : 6;
  s.facePaddingY = large ? 4 : 2;
  s.gradientStops = {0, 0.28, 1.0};
  // Pairs by index with the stops above: the white tint fades out over the top 28 % of the face,
  // then the high colour runs into the low one.
  s.gradientColors = {layOver(Qt::white, scheme.dark ? 0.08 : 0.45, high), high, low};
  s.borderWidth = 1;
  s.borderColor = withOpacity(outline, 0.9);
  s.fontFamilies = {u"JetBrains Mono"_s, u"Consolas"_s, u"Menlo"_s, u"Courier New"_s, u"monospace"_s};
  s.fontSize = large ? 12.5 : 10.5;
  s.fontWeight = 700;
  s.letterSpacing = 0;
  s.lineHeight = 1.2;
  s.textColor = scheme.onSurface;
  return s;
}

QFont KeyCapStyle::font() const {
  QFont f;
  // Families are tried in order; the Monospace hint steers the substitute when none is installed.
  // The size is left to fontOfPixelSize() because QFont::setPixelSize() takes whole pixels only,
  // and the sizes here are 12.5 and 10.5.
  f.setFamilies(fontFamilies);
  f.setStyleHint(QFont::Monospace);
  f.setWeight(static_cast<QFont::Weight>(fontWeight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return fontOfPixelSize(f, fontSize);
}

KeyCapsTextStyle keyCapsTextStyle(const KeyCapScheme& scheme, bool large) {
  return {large ? 11.5 : 10, scheme.onSurfaceVariant.value_or(scheme.onSurface)};
}

QFont KeyCapsTextStyle::font() const {
  QFont f;
  f.setItalic(true);
  return fontOfPixelSize(f, fontSize);
}

QSizeF keyCapSize(const QString& label, const KeyCapStyle& style) {
  const qreal textWidth = QFontMetricsF(style.font()).horizontalAdvance(label);
  const qreal inset = style.borderWidth;
  const qreal width = std::max(style.faceMinWidth, textWidth + 2 * (style.facePaddingX + inset));
  // The height does not depend on the label, so caps of one style line up in a row. Small: 10.5 *
  // 1.2 + 2 * (2 + 1) = 18.6 for the face, plus 1.5 depth makes 20.1. Large: 25 + 2 = 27.
  const qreal faceHeight = style.fontSize * style.lineHeight + 2 * (style.facePaddingY + inset);
  return {width, faceHeight + style.depth};
}

void paintKeyCap(QPainter& painter, const QPointF& topLeft, const QString& label, const KeyCapStyle& style) {
  const QRectF base(topLeft, keyCapSize(label, style));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);

  // The blur as rings that fade outwards: cheap, and close enough at 3-4 px.
  const int rings = std::max(2, static_cast<int>(std::ceil(style.shadowBlur)));
  QColor ring = style.shadowColor;
  // The rings overlap, so each gets a share of the opacity: 0.18 over 3 rings is 0.06 each, which
  // builds up to about 0.17 where all three lie on one another.
  ring.setAlphaF(style.shadowColor.alphaF() / rings);
  for (int i = 0; i < rings; ++i) {
    // Runs from the widest ring to the narrowest, evenly around the base outline: a blur of 3 with
    // 3 rings gives spreads of 1, 0 and -1.
    const qreal spread = style.shadowBlur / 2 * (1 - (2.0 * i + 1) / rings);
    const QRectF r = base.translated(0, style.shadowOffsetY).adjusted(-spread, -spread, spread, spread);
    painter.setBrush(ring);
    painter.drawRoundedRect(r, style.baseRadius + spread, style.baseRadius + spread);
  }

  QPainterPath baseShape;
  baseShape.addRoundedRect(base, style.baseRadius, style.baseRadius);
  painter.fillPath(baseShape, style.baseColor);
  // Set only now, as the shadow has to reach outside the base. The face has a smaller corner
  // radius than the base, and without the clip its corners would stick out.
  painter.setClipPath(baseShape);

  const QRectF face(base.left(), base.top(), base.width(), base.height() - style.depth);
  QLinearGradient gradient(face.topLeft(), face.bottomLeft());
  for (size_t i = 0; i < style.gradientStops.size(); ++i)
    gradient.setColorAt(style.gradientStops[i], style.gradientColors[i]);
  const qreal half = style.borderWidth / 2;
  painter.setBrush(gradient);
  painter.setPen(QPen(style.borderColor, style.borderWidth));
  // The pen is centred on the outline, so the rectangle moves in by half the border to keep the
  // whole stroke inside the face.
  painter.drawRoundedRect(face.adjusted(half, half, -half, -half), style.faceRadius, style.faceRadius);

  painter.setPen(style.textColor);
  painter.setFont(style.font());
  painter.drawText(face, Qt::AlignCenter, label);
  painter.restore();
}

}  // namespace qv
