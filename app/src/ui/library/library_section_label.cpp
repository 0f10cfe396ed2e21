/*
 * Paints a one-line caption: a semi-bold label followed by a smaller count and duration on the
 * same baseline. fit() measures the parts and lets librarySectionLabelFit decide which of them
 * show at the current width; painting asks it again each time, so a resize needs no stored state.
 * The label then takes the room that is left and is elided if it is too long.
 */
#include "ui/library/library_section_label.h"

#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kSectionLabelGap = 8;
const QString kSectionSeparator = QStringLiteral(" · ");

// Linux has no setting by which the platform asks for bold text.
bool sectionLabelBoldText() { return false; }

}  // namespace

LibrarySectionLabel::LibrarySectionLabel(QString label, QString count, std::optional<QString> duration, TextStyle style,
                                         QWidget* parent)
    : QWidget(parent),
      label_(std::move(label)),
      count_(std::move(count)),
      duration_(std::move(duration)),
      style_(style) {
  setObjectName(QStringLiteral("library-section-label"));
}

// The weight of the given style is overridden, while its other settings stay. Measuring and
// painting both go through this font, so they agree under any text scale.
QFont LibrarySectionLabel::labelFont() const {
  TextStyle style = style_;
  style.weight = sectionLabelBoldText() ? 700 : 600;
  return textScaleOf(const_cast<LibrarySectionLabel*>(this)).scaled(style.font(font()));
}

QFont LibrarySectionLabel::metaFont() const {
  TextStyle style;
  style.size = 12;
  style.weight = sectionLabelBoldText() ? 700 : 400;
  return textScaleOf(const_cast<LibrarySectionLabel*>(this)).scaled(style.font(font()));
}

// The width is a fixed suggestion, not a measurement, since the caption adapts to the width it
// gets. Only the height follows the font.
QSize LibrarySectionLabel::sizeHint() const {
  return {200, static_cast<int>(std::ceil(QFontMetricsF(labelFont()).height()))};
}

SectionLabelFit LibrarySectionLabel::fit() const {
  const qreal lw = std::ceil(measureTextWidth(label_, labelFont()));
  const qreal cw = std::ceil(measureTextWidth(count_, metaFont()));
  std::optional<qreal> dw;
  // The separator is measured along with the duration because the two are drawn together. Without
  // a duration the width stays empty, which is different from a width of zero.
  if (duration_) dw = std::ceil(measureTextWidth(kSectionSeparator + *duration_, metaFont()));
  return librarySectionLabelFit(lw, cw, dw, width());
}

void LibrarySectionLabel::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  const QFontMetricsF labelMetrics(labelFont());
  const QFontMetricsF metaMetrics(metaFont());
  // Centres the label's line vertically. With height 20, ascent 12 and descent 4 the baseline is
  // (20 + 12 - 4) / 2 = 14, so the text spans 2 to 18.
  const qreal baseline = (height() + labelMetrics.ascent() - labelMetrics.descent()) / 2;
  const SectionLabelFit shown = fit();
  QString meta;
  if (shown.count) meta = count_;
  if (shown.duration) meta += kSectionSeparator + *duration_;
  const qreal metaWidth = meta.isEmpty() ? 0 : std::ceil(metaMetrics.horizontalAdvance(meta));
  // With a width of 200 and meta text 60 wide, the label may take 200 - 68 = 132. Without meta
  // text it has the full width, with no gap held back.
  const qreal labelRoom = width() - (meta.isEmpty() ? 0 : kSectionLabelGap + metaWidth);
  painter.setFont(labelFont());
  painter.setPen(theme.scheme.onSurface);
  const QString label = labelMetrics.elidedText(label_, Qt::ElideRight, std::max<qreal>(0, labelRoom));
  painter.drawText(QPointF(0, baseline), label);
  if (meta.isEmpty()) return;
  painter.setFont(metaFont());
  painter.setPen(theme.scheme.onSurfaceVariant);
  // Starts after the label as drawn, elided or not, so the meta text follows the label closely and
  // is not aligned to the right edge.
  painter.drawText(QPointF(labelMetrics.horizontalAdvance(label) + kSectionLabelGap, baseline), meta);
}

}  // namespace qv
