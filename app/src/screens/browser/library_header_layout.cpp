/*
 * Works out widths and visibility for the two forms of the library's top bar from plain numbers,
 * touching no widgets. Both forms start from a floor, the least width the search field should
 * keep, and give up other parts to protect it: button labels, tabs and names in the normal row,
 * action slots in the selection row. The fixed numbers stand for widths that the header uses when
 * placing, so the two must change together.
 */
#include "screens/browser/library_header_layout.h"

#include <algorithm>

namespace qv {

namespace {

constexpr qreal kHeaderSlot = 44;
constexpr qreal kHeaderTextSearch = 220;

// With active tags the chips count too: 90 px of chips, a 30-px suffix and typed text give 90 + 44
// + 60 + 30 + 30 = 254; with 60 px of chips the sum is 224. Below 220 the text width wins.
qreal searchFloorOf(const LibraryHeaderRowInputs& in) {
  if (in.tagsActive)
    return std::max(kHeaderTextSearch,
                    in.selectedChipsWidth + 44 + 60 + in.suffixWidth + (in.text ? 30 : 0) + (in.m3 ? 8 : 0));
  if (in.text) return kHeaderTextSearch;
  return in.tagFilter ? 88 : 44;
}

}  // namespace

// Leaves up to 44 px free, but not at the cost of the floor. For a floor of 220, a rest of 300
// gives 256, 240 gives 220, and 100 gives all 100.
qreal libraryRowFillingSearchWidth(qreal rest, qreal floor) {
  const qreal positive = std::max<qreal>(rest, 0);
  return std::max(std::min(floor, positive), positive - 44);
}

LibraryHeaderRowLayout libraryHeaderRowLayout(const LibraryHeaderRowInputs& in) {
  LibraryHeaderRowLayout out;
  const qreal w = in.width;
  out.floor = searchFloorOf(in);
  const qreal nameLimit = w >= 600 && in.chip ? std::max<qreal>(110, in.bandNameWidth) : 110;
  const qreal chipGap = in.chip ? 76 : 0;
  // Example with actions, tabs and an inactive tag filter only: m is 653 and the floor 88, so the
  // row is compact below 741 px, tight below 445 and without tabs below 425.
  out.m = 143 + (in.actions ? 221 : 0) + (in.tabs ? 289 : 0) + (in.chip ? 60 : 0) + (in.back ? 56 : 0) +
          (in.update ? 48 : 0);
  out.compact = w - out.m < out.floor + chipGap;
  const qreal v = 191 + (in.tabs ? 166 : 0) + (in.chip ? 60 : 0) + (in.back ? 56 : 0) + (in.update ? 48 : 0);
  out.tight = out.compact && w - v - out.floor < chipGap;
  if (out.compact && !out.tight) out.segmentWidth = 54;
  out.tabsHiddenByWidth =
      in.tabs && (w < 425 || (in.tagsActive && w - 319 - (in.chip ? 68 : 0) - (in.update ? 48 : 0) < out.floor));
  out.tabsShown = in.tabs && !out.tabsHiddenByWidth && !in.hideTabSwitcher;
  if (out.tabsShown) out.tabWidth = (out.compact ? (out.tight ? 108 : 166) : 289) + 12;
  out.actionButtons = !out.compact && in.actions;
  out.trailingReserve = 143 + (out.actionButtons ? 221 : 48) + (in.update ? 48 : 0);
  // What is left once the floor is met goes to the band name: 80 gives a name of 80 px, 40 is
  // under the minimum of 48 and hides it.
  const qreal p = w - 76 - out.tabWidth - out.trailingReserve - out.floor;
  out.chipShowsName = in.chip && p >= 48;
  out.nameWidth = out.chipShowsName ? std::clamp<qreal>(p, 48, nameLimit) : 0;
  out.titleShown = in.back && w - out.m - 216 >= out.floor;

  const qreal j = (out.compact ? 172 : 400) +
                  (out.tabsShown ? (out.tight     ? 120
                                    : out.compact ? 230
                                                  : 210)
                                 : 0) +
                  (in.chip ? 60 : 0) + (in.back ? 56 : 0);
  const qreal fixed = 8 + (in.back ? 56 + (out.titleShown ? 168 : 0) : 0) + (in.chip ? 68 + out.nameWidth : 0) +
                      out.tabWidth + out.trailingReserve;
  const qreal rest = w - fixed;
  if (in.tagsActive) {
    out.searchFills = true;
    out.searchWidth = libraryRowFillingSearchWidth(rest, out.floor);
    out.fillingDragWidth = std::clamp<qreal>(rest - kHeaderTextSearch, 0, 44) + 22;
  } else {
    // The clamp needs a floor of at most 220, which holds here: without active tags it is 220, 88
    // or 44.
    const qreal wanted =
        std::clamp<qreal>(w - j - (out.titleShown ? 168 : 0) - out.nameWidth, out.floor, kHeaderTextSearch);
    out.searchWidth = rest < wanted ? std::max<qreal>(rest, 0) : wanted;
  }
  return out;
}

// Tries the largest number first; four slots must leave room for the full label, fewer only for
// the count. With width 300, count 60, full 120 and floor 44, four fail (124 < 164) and three fit
// (168 >= 104). One is returned without checking that it fits.
int multiSelectionShownFor(int maximum, qreal countWidth, qreal fullWidth, qreal width, qreal floor) {
  for (int n = maximum; n >= 2; --n) {
    const qreal reserve = n == 4 ? fullWidth : countWidth;
    if (width - n * kHeaderSlot >= reserve + floor) return n;
  }
  return 1;
}

LibrarySelectionRowLayout librarySelectionRowLayout(const LibrarySelectionRowInputs& in) {
  LibrarySelectionRowLayout out;
  const bool tags = in.selectedTags > 0;
  out.floor = tags ? in.suffixWidth + 60 + (in.text ? 30 : 0) + (in.m3 ? 8 : 0) + in.chipsMinimum : 44;
  qreal available = in.width - 193;
  if (!tags || available >= out.floor + 44 + in.countWidth) {
    const int maximum = in.readOnly ? 1 : in.tagAction ? 4 : 3;
    out.actionSlots = multiSelectionShownFor(maximum, in.countWidth, in.fullWidth, available, out.floor);
  }
  available -= kHeaderSlot * out.actionSlots;
  if (tags) {
    // Keeps the clamp's bounds in order when room runs out: with 40 px available and a count width
    // of 60, `low` is 40, the label takes it all and the search field gets 0.
    const qreal low = std::min(in.countWidth, std::max<qreal>(available, 0));
    out.labelWidth = std::clamp(available - out.floor, low, std::max(low, in.fullWidth));
    out.searchWidth = libraryRowFillingSearchWidth(available - out.labelWidth, out.floor);
  } else {
    out.labelWidth = std::clamp<qreal>(available - out.floor, 0, in.fullWidth);
    out.searchWidth = std::clamp<qreal>(available - out.labelWidth, 44, kHeaderTextSearch);
  }
  return out;
}

}  // namespace qv
