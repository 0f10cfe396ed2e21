/*
 * Turns a chart text style into a font, measures text widths, line heights and baselines with it,
 * and keeps the results for reuse. The free functions do the real measuring and share one counter
 * that rises with each measurement taken. ChartTextMetrics calls them only when it has no answer:
 * a width is sought among the current build's widths, then the previous build's, and measured
 * last.
 */
#include "ui/chart/chart_text_style.h"

#include "ui/metrics/text_width.h"
#include "ui/theme/text_styles.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>

namespace qv {

QFont ChartTextStyle::font() const {
  QFont f;
  if (!families.isEmpty()) f.setFamilies(families);
  // The result replaces the whole font, so the families go in before this call and weight, slant
  // and spacing are set after it.
  f = fontOfPixelSize(f, size);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setItalic(italic);
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

ChartTextStyle ChartTextStyle::withSize(qreal s) const {
  ChartTextStyle copy = *this;
  copy.size = s;
  return copy;
}

ChartTextStyle ChartTextStyle::withColor(const QColor& c) const {
  ChartTextStyle copy = *this;
  copy.color = c;
  return copy;
}

namespace {
int measurementCount = 0;
}  // namespace

int chartTextMeasurements() { return measurementCount; }

qreal chartTextWidth(const QString& text, const ChartTextStyle& style) {
  if (text.isEmpty()) return 0;
  ++measurementCount;
  return measureTextWidth(text, style.font());
}

qreal chartLayoutWidth(const QString& text, const ChartTextStyle& style,
                       const QList<QTextLayout::FormatRange>& formats) {
  if (text.isEmpty()) return 0;
  ++measurementCount;
  QTextLayout layout(text, style.font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.setFormats(formats);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1e7);
  layout.endLayout();
  return line.naturalTextWidth();
}

qreal naturalLineHeight(const ChartTextStyle& style) {
  // A factor settles the height by arithmetic alone: size 14 with factor 1.5 gives 21, with
  // nothing laid out or counted.
  if (style.lineHeightFactor) return style.size * *style.lineHeightFactor;
  ++measurementCount;
  QTextLayout layout(QStringLiteral("Ag"), style.font());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1e6);
  layout.endLayout();
  return line.height();
}

ChartTextMetrics::FontWidths& ChartTextMetrics::fontIn(std::vector<FontWidths>& fonts, const ChartTextStyle& style) {
  // Colour and line height do not change a width, so styles that differ only in them share one
  // entry. The returned reference lasts until the next insertion into the same vector.
  ChartTextStyle font = style;
  font.color = QColor();
  font.lineHeightFactor.reset();
  auto found = std::find_if(fonts.begin(), fonts.end(), [&](const FontWidths& f) { return f.font == font; });
  if (found == fonts.end()) found = fonts.insert(fonts.end(), FontWidths{std::move(font), {}});
  return *found;
}

qreal ChartTextMetrics::width(const QString& text, const ChartTextStyle& style) {
  if (text.isEmpty()) return 0;
  FontWidths& current = fontIn(fonts_, style);
  auto width = current.widths.constFind(text);
  if (width != current.widths.cend()) return width.value();
  qreal measured = 0;
  if (!previous_.empty()) {
    FontWidths& before = fontIn(previous_, style);
    const auto carried = before.widths.constFind(text);
    measured = carried != before.widths.cend() ? carried.value() : chartTextWidth(text, style);
  } else {
    measured = chartTextWidth(text, style);
  }
  current.widths.insert(text, measured);
  return measured;
}

// Line heights stay as they are; only widths change generation. A second call without new widths
// in between would leave nothing to carry over.
void ChartTextMetrics::beginBuild() {
  previous_ = std::move(fonts_);
  fonts_.clear();
}

void ChartTextMetrics::endBuild() { previous_.clear(); }

qreal ChartTextMetrics::lineHeight(const ChartTextStyle& style) {
  ChartTextStyle key = style;
  // The line-height factor stays in this key, unlike the width key, because the height depends on
  // it.
  key.color = QColor();
  for (const auto& [known, height] : lineHeights_) {
    if (known == key) return height;
  }
  const qreal height = naturalLineHeight(style);
  lineHeights_.emplace_back(std::move(key), height);
  return height;
}

qreal baselineInLineBox(const ChartTextStyle& style) {
  const QFontMetricsF metrics(style.font());
  if (!style.lineHeightFactor) return metrics.ascent();
  const qreal extent = metrics.ascent() + metrics.descent();
  if (extent <= 0) return 0;
  // The box is shared out in the ratio of ascent to descent. With ascent 15, descent 5, size 16
  // and factor 1.5 the box is 24 and the baseline sits at 15 × 24 / 20 = 18.
  return metrics.ascent() * style.size * *style.lineHeightFactor / extent;
}

}  // namespace qv
