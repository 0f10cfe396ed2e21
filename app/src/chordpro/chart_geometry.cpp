/*
 * Turns a grid row's tokens into x positions in two steps: a cell width from the shared catalogue,
 * then a walk along the row. Text widths come from a callback. Heading heights and cell texts
 * depend on their arguments alone.
 */
#include "chordpro/chart_geometry.h"

#include <algorithm>

namespace qv {

double sectionHeadingHeight(double lineHeight, bool first, double spacingFactor) {
  return lineHeight + 2 + 2 + (first ? 0 : 7 * spacingFactor);
}

GridLayout::GridLayout(const GridLine& line, const std::function<double(const GridToken&)>& measure, double fontSize)
    : barWidth(0.65 * fontSize), cellWidth(fontSize) {
  const auto& catalogue = line.catalogue();
  // In a grid with chords the fillers are scaled into the chord cells' width
  // instead of widening them.
  const bool chordCellsOnly = std::any_of(catalogue.begin(), catalogue.end(),
                                          [](const GridTokenPtr& token) { return token->chord().has_value(); });
  for (const auto& token : catalogue) {
    if (token->isBar() || token->text() == QLatin1String(".")) continue;
    if (chordCellsOnly && !token->chord()) continue;
    cellWidth = std::max(cellWidth, measure(*token) + barWidth);
  }
  // With barWidth 6.5 and cellWidth 20, "| G | C" gets the offsets 0, 6.5, 20 and 26.5 and the
  // width 46.5; a bar takes no room of its own.
  double x = 0;
  tokenOffsets.reserve(line.tokens().size());
  for (const auto& token : line.tokens()) {
    if (token->isBar()) {
      tokenOffsets.push_back(x);
    } else {
      tokenOffsets.push_back(x + barWidth);
      x += cellWidth;
    }
  }
  width = x + barWidth;
  gridWidth = line.cellCount() * cellWidth + barWidth;
}

double GridLayout::cellScale(double contentWidth) const {
  const double lane = cellWidth - barWidth;
  // A text 27 wide in a lane of 13.5 gives 0.5.
  return contentWidth > lane ? lane / contentWidth : 1;
}

QString gridTokenText(const GridToken& token, int capo, ChordNotation notation) {
  if (token.chord()) return displayChord(token.chord()->forCapo(capo), notation);
  if (token.text() == QLatin1String(".")) return QString();
  return token.text();
}

}  // namespace qv
