/*
 * Computes the size of a section heading and draws it: a label in an outlined box, then a rule
 * filling the row. printedSectionHeading fixes all measures first, and draw only places them from
 * an origin.
 */
#include "print/printed_heading.h"

#include <algorithm>

namespace qv {

namespace {

// These match twice the default paddingX of 6 and paddingY of 1; change them together.
constexpr double kBoxExtraWidth = 12;
constexpr double kBoxExtraHeight = 2;

}  // namespace

PrintedSectionHeading printedSectionHeading(const PrintContext& context, bool first, const QString& label,
                                            const PrintTextStyle& style, double fontSize, double spacingFactor,
                                            double width) {
  PrintedSectionHeading heading;
  const PrintColor ink = style.color;
  // Black ink gives a mid grey of 0.5 per channel, white stays white.
  heading.outline = {(ink.red + 1) / 2, (ink.green + 1) / 2, (ink.blue + 1) / 2};
  heading.label = printedText(context, label, style, std::max(width - kBoxExtraWidth, 0.0));
  // In a row of 100, a label 40 wide gets a box of 52 and leaves 48 for the rule.
  heading.boxWidth = std::min(width, heading.label.width + kBoxExtraWidth);
  heading.boxHeight = fontSize + kBoxExtraHeight;
  heading.ruleWidth = std::max(width - heading.boxWidth, 0.0);
  heading.topPadding = first ? 0 : 7 * spacingFactor;
  return heading;
}

void PrintedSectionHeading::draw(PrintCanvas& canvas, const QPointF& origin) const {
  const QRectF box(origin.x(), origin.y() + topPadding, boxWidth, boxHeight);
  // The border lies inside the box, as a bordered box is drawn.
  const double inset = borderWidth / 2;
  canvas.strokeRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, outline, borderWidth);
  canvas.drawText(label, box.adjusted(paddingX, paddingY, -paddingX, -paddingY));
  if (ruleWidth > 0) {
    const double y = box.center().y();
    canvas.fillRect(QRectF(box.right(), y - ruleHeight / 2, ruleWidth, ruleHeight), outline);
  }
}

}  // namespace qv
