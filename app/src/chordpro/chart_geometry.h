#pragma once

// Measures of chart rows that the chart canvas and the printed sheet share,
// so a row is as tall on paper as it is on screen.

#include "chordpro/chart_model.h"
#include "chordpro/notation.h"

#include <QString>
#include <functional>
#include <vector>

namespace qv {

// The height a section heading row needs: the label's line plus its box's
// two-point padding top and bottom, and the gap above every heading but the
// chart's first.
double sectionHeadingHeight(double lineHeight, bool first = false, double spacingFactor = 1);

// The cell raster of one grid row. Every row of a grid measures the same
// catalogue, so the rows of one section share their cell width and line up.
// Cell i takes the slot from i × cellWidth: its first barWidth is the lane
// in which a bar before it is drawn, its text starts after that lane.
struct GridLayout {
  // Lays out `line` at `fontSize`; `measure` gives the width of a token's
  // shown text in the same unit as the font size.
  GridLayout(const GridLine& line, const std::function<double(const GridToken&)>& measure, double fontSize);

  // 0.65 × the font size.
  double barWidth = 0;
  // The widest counted cell text plus barWidth, at least the font size.
  double cellWidth = 0;
  // This row's own width: the x after its last cell plus barWidth.
  double width = 0;
  // cellCount × cellWidth + barWidth: the same for every row of the grid.
  double gridWidth = 0;
  // The x of every token of the row, in token order; consecutive bars share
  // one position.
  std::vector<double> tokenOffsets;

  // The factor by which a cell text `contentWidth` wide must shrink to fit
  // its lane: below 1 only when it is wider than cellWidth − barWidth.
  double cellScale(double contentWidth) const;
};

// A grid cell's shown text: a chord as its shape for `capo` in `notation`,
// "" for ".", any other token as written.
QString gridTokenText(const GridToken& token, int capo, ChordNotation notation);

}  // namespace qv
