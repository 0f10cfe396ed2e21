#pragma once

// A section's heading row: its label in a small outlined box, then a thin
// rule to the row's end; the printed form of the same heading; and the
// heading colours derived from a theme so that they stay readable.
//
// Thread: the UI thread.

#include "print/printed_heading.h"
#include "print/section_heading_colours.h"
#include "ui/chart/chart_row_item.h"
#include "ui/chart/chart_text_style.h"

#include <QColor>
#include <QString>
#include <optional>

class QWidget;

namespace qv {

class ChartSectionHeading final : public ChartRowItem {
 public:
  // With `metrics` (a chart build's) the label and line are measured there.
  ChartSectionHeading(QString label, ChartTextStyle style, QColor background, ChartTextMetrics* metrics = nullptr);

  // Line height + 4, plus 7 × `spacingFactor` unless `first`.
  static qreal height(qreal lineHeight, bool first = false, qreal spacingFactor = 1);
  // The heading as printed: printedSectionHeading.
  static PrintedSectionHeading printed(const PrintContext& context, bool first, const QString& label,
                                       const PrintTextStyle& style, qreal fontSize, qreal spacingFactor,
                                       qreal availableWidth) {
    return printedSectionHeading(context, first, label, style, fontSize, spacingFactor, availableWidth);
  }

  const QString& label() const { return label_; }
  // Halfway between the style's colour and the background.
  QColor outlineColour() const;
  // The label as painted after the last layout (cut with "…" when too
  // long).
  const QString& shownLabel() const { return shownLabel_; }
  void setBackground(const QColor& background);

  QSizeF drySize(const ChartHeaderConstraints& constraints) const override;
  qreal maxIntrinsicWidth() const override;
  QSizeF layout(const ChartHeaderConstraints& constraints) override;
  void paint(QPainter& painter) const override;
  QList<ChartAccessibleElement> accessibleElements() const override;

 private:
  QString label_;
  ChartTextStyle style_;
  QColor background_;
  qreal naturalLabelWidth_ = 0;
  qreal lineHeight_ = 0;
  qreal baseline_ = 0;
  QString shownLabel_;
  qreal labelWidth_ = 0;
};

// The value name of the theme choice of the theme-mode scope above
// `widget`, which then depends on it; none without such a scope.
std::optional<QString> sectionHeadingThemeName(QWidget* widget);

}  // namespace qv
