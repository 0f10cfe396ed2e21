/*
 * Computes scroll offsets and last-row membership from its arguments alone, touching no widget or
 * stored state.
 */
#include "ui/lists/list_reveal.h"

#include <algorithm>

namespace qv {

bool isInLastRow(int index, int itemCount, int columnCount) {
  const int c = std::max(1, columnCount);
  // With 7 items in 3 columns the last row is 6 / 3 = 2, so index 6 alone passes.
  return itemCount > 0 && index / c == (itemCount - 1) / c;
}

qreal columnMajorRevealTarget(int row, qreal rowExtent, qreal offset, qreal viewportExtent) {
  const qreal top = row * rowExtent;
  if (top < offset) return top;
  if (top + rowExtent > offset + viewportExtent) return top + rowExtent - viewportExtent;
  return offset;
}

qreal estimatedRevealOffset(int scrollIndex, int scrollingCount, qreal maxScrollExtent, std::optional<qreal> itemExtent,
                            qreal mainAxisSpacing, qreal paddingTop, int row) {
  // A lone item yields 0, which avoids dividing by zero.
  if (!itemExtent) return scrollingCount > 1 ? maxScrollExtent * scrollIndex / (scrollingCount - 1) : 0;
  return paddingTop + row * (*itemExtent + mainAxisSpacing);
}

}  // namespace qv
