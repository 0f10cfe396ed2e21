/*
 * Maps scroll offsets to the vertical bar of an area that may vanish: the weak pointer turns null
 * then, and the queries give 0, false or none.
 */
#include "screens/reading/scroll_area_position.h"

#include <QScrollBar>
#include <cmath>

namespace qv {

bool ScrollAreaPosition::attached() const { return area_ && area_->viewport()->height() > 0; }

double ScrollAreaPosition::maxScrollExtent() const { return area_ ? area_->verticalScrollBar()->maximum() : 0; }

double ScrollAreaPosition::offset() const { return area_ ? area_->verticalScrollBar()->value() : 0; }

void ScrollAreaPosition::jumpTo(double offset) {
  if (!area_) return;
  // The bar holds whole numbers, so 100.6 becomes 101, and it clamps to its range.
  area_->verticalScrollBar()->setValue(static_cast<int>(std::lround(offset)));
}

std::optional<double> ScrollAreaPosition::devicePixelRatio() const {
  if (!area_ || !area_->window()->windowHandle()) return std::nullopt;
  return area_->devicePixelRatioF();
}

double ScrollAreaPosition::viewportExtent() const { return area_ ? area_->viewport()->height() : 0; }

}  // namespace qv
