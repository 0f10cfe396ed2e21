#pragma once

// A section's heading row: its label in a small outlined box, then a thin
// rule to the row's end; the printed form of the same heading; and the
// heading colours derived from a theme so that they stay readable.
//
// Thread: the UI thread.

#include "ui/chart/chart_row_item.h"
#include "ui/chart/chart_text_style.h"
#include "ui/chart/print_context.h"

#include <QColor>
#include <QString>
#include <optional>

class QWidget;

namespace qv {

// What the print module places for a heading (points).
struct PrintedSectionHeading {
  qreal topPadding = 0;
  qreal bottomPadding = 2;
  qreal boxWidth = 0;
  qreal boxHeight = 0;
  qreal paddingX = 6;
  qreal paddingY = 1;
  qreal borderWidth = 1;
  qreal radius = 3;
  QColor outline;  // of the box and the rule
  QString label;   // fitted
  PrintedTextStyle style;
  qreal ruleHeight = 1;
  qreal ruleWidth = 0;  // the rest of the row
};

class ChartSectionHeading final : public ChartRowItem {
 public:
  ChartSectionHeading(QString label, ChartTextStyle style, QColor background);

  // Line height + 4, plus 7 × `spacingFactor` unless `first`.
  static qreal height(qreal lineHeight, bool first = false, qreal spacingFactor = 1);
  // The heading for the printed sheet, `availableWidth` wide, measured
  // through `context`.
  static PrintedSectionHeading printed(const PrintContext& context, bool first, const QString& label,
                                       const PrintedTextStyle& style, qreal lineHeight, qreal spacingFactor,
                                       qreal availableWidth);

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

// The three heading text colours of one theme: most sections, choruses,
// bridges.
struct SectionHeadingColours {
  QColor standard;
  QColor chorus;
  QColor bridge;

  // The cached colours for this key, derived on first request; the same
  // object for the same key for the life of the process.
  static const SectionHeadingColours& resolve(const QColor& chordColour, const QColor& textColour,
                                              const QColor& mutedColour, const QColor& background,
                                              const std::optional<QString>& themeName);
  // The WCAG 2 contrast ratio of two colours.
  static qreal contrast(const QColor& a, const QColor& b);
  // 320 when `colour`'s hue lies within 30° of `wantedHue`, else `wantedHue`.
  static qreal collisionHue(const QColor& colour, qreal wantedHue);
  // Empties the cache. Tests only.
  static void resetCacheForTesting();
};

// The WCAG 2 relative luminance of `colour` (its alpha ignored).
qreal relativeLuminance(const QColor& colour);
// The HSL hue of `colour` in degrees, 0 for greys.
qreal hueOf(const QColor& colour);
// Each channel and alpha `t` of the way from `a` to `b`, rounded.
QColor lerpColour(const QColor& a, const QColor& b, qreal t);
// The opaque colour of HSL `hue` (degrees), `saturation` and `lightness`.
QColor colourFromHsl(qreal hue, qreal saturation, qreal lightness);

// The value name of the theme choice of the theme-mode scope above
// `widget`, which then depends on it; none without such a scope.
std::optional<QString> sectionHeadingThemeName(QWidget* widget);

}  // namespace qv
