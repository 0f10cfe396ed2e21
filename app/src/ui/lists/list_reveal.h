#pragma once

// Where a reveal scrolls before the item is built, and which items a
// footered list shows together with its footer. Pure.

#include <QtGlobal>
#include <optional>

namespace qv {

// Whether `index` lies in the last grid row of `itemCount` items in
// `columnCount` columns.
bool isInLastRow(int index, int itemCount, int columnCount);

// The offset that shows row `row` of `rowExtent` in the column-major grid:
// its top when above the viewport, its bottom flush when below, else the
// current offset.
qreal columnMajorRevealTarget(int row, qreal rowExtent, qreal offset, qreal viewportExtent);

// The offset guessed for the unbuilt item at scrolling index `scrollIndex`
// of `scrollingCount`. Without an item extent, its share of the scroll range;
// with one, `paddingTop` plus `row` strides of itemExtent + mainAxisSpacing,
// `row` being the item's row in the form shown.
qreal estimatedRevealOffset(int scrollIndex, int scrollingCount, qreal maxScrollExtent, std::optional<qreal> itemExtent,
                            qreal mainAxisSpacing, qreal paddingTop, int row);

}  // namespace qv
