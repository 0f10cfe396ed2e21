#pragma once

// Where the chart field's suggestion popup stands: the list at the caret,
// the help box beside it (right, else left, else below) and the whole
// below the caret line, else above it, else pinned inside the bounds.
// Pure; any thread.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace qv {

// The popup's fixed sizes, in logical pixels.
inline constexpr int kSuggestionListWidth = 196;
inline constexpr int kSuggestionRowHeight = 20;
inline constexpr int kSuggestionVisibleRows = 8;
inline constexpr int kSuggestionFooterHeight = 17;
inline constexpr int kPopupBorder = 2;  // 1 on each side
inline constexpr int kHelpBoxWidth = 250;
inline constexpr int kHelpBoxPlacementHeight = 94;
inline constexpr int kPopupGap = 4;  // between list and help box, and from the caret line

// Where the help box stands beside the list.
enum class IntellisenseHelpSide { right, left, below };

struct IntellisensePlacement {
  // From the chart view's top-left corner.
  QPointF offset;
  IntellisenseHelpSide side = IntellisenseHelpSide::right;
  // The popup's size as placed.
  QSizeF size;

  friend bool operator==(const IntellisensePlacement&, const IntellisensePlacement&) = default;
};

// The list's size for placement: 196 x (min(entries, 8) x 20 + 17 + 2);
// nothing without a list.
QSizeF suggestionListSize(int entries);

// All rectangles in the chart view's coordinates; `listSize` 0 x 0 for the
// help box alone.
IntellisensePlacement computeIntellisensePlacement(const QRectF& bounds, const QRectF& caret, const QSizeF& listSize);

}  // namespace qv
