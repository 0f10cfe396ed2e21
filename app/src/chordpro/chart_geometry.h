#pragma once

// Measures of chart rows that the chart canvas and the printed sheet share,
// so a row is as tall on paper as it is on screen.

namespace qv {

// The height a section heading row needs: the label's line plus its box's
// two-point padding top and bottom, and the gap above every heading but the
// chart's first.
double sectionHeadingHeight(double lineHeight, bool first = false, double spacingFactor = 1);

}  // namespace qv
