/*
 * Turns the width of the box into decisions about which parts show and how much room they get. The
 * order matters: the clear button is settled before the suffix and the search icon, whose room can
 * depend on it, and the chips get what is left. Nothing is kept between calls.
 */
#include "ui/search/adaptive_search_layout.h"

#include <algorithm>

namespace qv {

namespace {

constexpr qreal kSearchSlot = 44;
constexpr qreal kSearchClear = 30;

}  // namespace

qreal adaptiveSearchCollapsedWidth(bool tagFilter, bool alwaysExpanded) {
  return kSearchSlot + (tagFilter && !alwaysExpanded ? kSearchSlot : 0);
}

AdaptiveSearchLayout adaptiveSearchLayoutFor(const AdaptiveSearchLayoutInputs& in) {
  AdaptiveSearchLayout out;
  const qreal w = in.width;
  const qreal m3 = in.m3 ? 8 : 0;
  out.textShown = in.expanded && in.hasText;
  // Two slots from 172 up, one from 142 to 171, none below.
  if (out.textShown) out.trailingSlots = w - 112 >= 60 ? 2 : w - 112 >= 30 ? 1 : 0;
  out.filterExpanded = in.tagFilter && in.expanded;
  out.chips = out.filterExpanded && in.selectedTags > 0;
  const qreal chipMinimum = out.chips ? in.chipsMinimum : 44;
  // With suffix 60, no chips and no m3, the slot falls to 30 below 60 + 44 + 60 = 164.
  out.suffixSlotWidth = out.filterExpanded && w < in.suffixWidth + chipMinimum + 60 + m3 ? 30 : in.suffixWidth;
  if (in.clearAllowed && out.textShown) {
    out.clearShown =
        out.filterExpanded ? w >= in.suffixWidth + kSearchClear + 60 + m3 + chipMinimum : out.trailingSlots >= 1;
  }
  out.suffixShown = in.hasSuffix && (out.filterExpanded || out.trailingSlots >= (out.clearShown ? 2 : 1));
  out.noSearchIconRoom = out.filterExpanded && w < out.suffixSlotWidth + 104;
  out.searchIconBesideChips =
      out.chips && w >= in.namedChipsWidth + 104 + in.suffixWidth + (out.clearShown ? kSearchClear : 0) + m3;
  out.bare = out.chips && w < kSearchClear + m3;
  if (out.bare) {
    out.leadingMinimumWidth = 0;
    return out;
  }
  if (!in.tagFilter) {
    out.leadingIcon = true;
  } else {
    out.leadingIcon = out.chips ? out.searchIconBesideChips : !out.noSearchIconRoom;
    if (out.chips) {
      // Width 300, suffix slot 30, clear button and icon shown, no m3: 300 - 60 - 30 - 30 - 44 =
      // 136. The upper bound is kept at 0 or more because std::clamp needs ordered bounds.
      out.chipsBudget = std::clamp<qreal>(
          w - 60 - out.suffixSlotWidth - (out.clearShown ? kSearchClear : 0) - (out.leadingIcon ? kSearchSlot : 0) - m3,
          0, std::max<qreal>(w, 0));
    }
  }
  out.leadingMinimumWidth = out.noSearchIconRoom || out.chips ? 0 : 44;
  return out;
}

}  // namespace qv
