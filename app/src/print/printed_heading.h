#pragma once

// A section's heading as printed: its label in a small outlined box, then a
// thin rule to the end of the row, both in the half-tint of the label's
// ink. The chart canvas draws the same heading on screen. Pure; any thread.

#include "print/print_canvas.h"
#include "print/print_text.h"

#include <QPointF>
#include <QString>

namespace qv {

struct PrintedSectionHeading {
  double topPadding = 0;
  double bottomPadding = 2;
  double boxWidth = 0;
  double boxHeight = 0;
  double paddingX = 6;
  double paddingY = 1;
  double borderWidth = 1;
  double radius = 3;
  // Of the box and the rule: the label's ink moved halfway to white.
  PrintColor outline;
  // The label fitted to the box.
  PrintedLine label;
  double ruleHeight = 1;
  // The rest of the row.
  double ruleWidth = 0;

  double height() const { return topPadding + boxHeight + bottomPadding; }
  // Draws the heading with its top left corner (top padding included) at
  // `origin`.
  void draw(PrintCanvas& canvas, const QPointF& origin) const;
};

// The heading of `label` in `style` for a row `width` wide: top padding 7 ×
// `spacingFactor` (none when `first`), a box `fontSize` + 2 high and at
// most `width` wide holding the label fitted to `width` − 12, and a rule.
PrintedSectionHeading printedSectionHeading(const PrintContext& context, bool first, const QString& label,
                                            const PrintTextStyle& style, double fontSize, double spacingFactor,
                                            double width);

}  // namespace qv
