/*
 * Computes the popup's rectangle from the caret, the bounds and the list's size: first the help
 * box's side, then the total size, then the position clamped into the bounds.
 */
#include "screens/editor/intellisense_placement.h"

#include <algorithm>

namespace qv {

QSizeF suggestionListSize(int entries) {
  return {qreal(kSuggestionListWidth), qreal(std::min(entries, kSuggestionVisibleRows) * kSuggestionRowHeight +
                                             kSuggestionFooterHeight + kPopupBorder)};
}

IntellisensePlacement computeIntellisensePlacement(const QRectF& bounds, const QRectF& caret, const QSizeF& listSize) {
  const qreal listWidth = listSize.width();
  const qreal gap = listWidth > 0 ? kPopupGap : 0;
  const qreal helpWidth = kHelpBoxWidth;
  const qreal helpHeight = kHelpBoxPlacementHeight;
  IntellisensePlacement placement;
  qreal x = caret.left();
  // With bounds 0 to 800, a caret at 100 ends at 550 and fits right; at 400 it would end at 850,
  // so the help box goes left and x becomes 146. Without a list, only right or below can be
  // chosen.
  if (caret.left() + listWidth + gap + helpWidth <= bounds.right()) {
    placement.side = IntellisenseHelpSide::right;
  } else if (listWidth > 0 && bounds.left() <= caret.left() - (helpWidth + kPopupGap) &&
             caret.left() + listWidth <= bounds.right()) {
    placement.side = IntellisenseHelpSide::left;
    x = caret.left() - (helpWidth + kPopupGap);
  } else {
    placement.side = IntellisenseHelpSide::below;
  }
  if (placement.side == IntellisenseHelpSide::below) {
    placement.size = {std::max(listWidth, helpWidth), listSize.height() + gap + helpHeight};
  } else {
    placement.size = {listWidth + gap + helpWidth, std::max(listSize.height(), helpHeight)};
  }
  // The inner max keeps the upper limit from falling under the lower one, which std::clamp
  // forbids, when the popup is wider than the bounds.
  x = std::clamp(x, bounds.left(), std::max(bounds.left(), bounds.right() - placement.size.width()));
  qreal y = caret.bottom() + kPopupGap;
  if (y + placement.size.height() > bounds.bottom()) {
    y = caret.top() - kPopupGap - placement.size.height();
    if (y < bounds.top()) y = std::max(bounds.top(), bounds.bottom() - placement.size.height());
  }
  placement.offset = {x, y};
  return placement;
}

}  // namespace qv
