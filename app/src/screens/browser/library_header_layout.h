#pragma once

// The decisions of the library header from its width: what the row shows
// and how wide the search field is, for the normal row and for the
// selection row. Pure functions of their inputs.

#include <optional>

namespace qv {

struct LibraryHeaderRowInputs {
  qreal width = 0;
  bool chip = false;
  bool back = false;
  bool update = false;
  // A new-item action or a sort label is given.
  bool actions = false;
  // Tab index and tab action given.
  bool tabs = false;
  bool hideTabSwitcher = false;
  bool tagFilter = false;
  bool tagsActive = false;
  bool text = false;
  bool m3 = false;
  qreal suffixWidth = 30;
  // The selected tags' named chips (Part of the tag filter).
  qreal selectedChipsWidth = 0;
  // The band name in the chip's pill style.
  qreal bandNameWidth = 0;
};

struct LibraryHeaderRowLayout {
  qreal floor = 0;
  qreal m = 0;
  bool compact = false;
  bool tight = false;
  std::optional<qreal> segmentWidth{};
  bool tabsHiddenByWidth = false;
  bool tabsShown = false;
  qreal tabWidth = 0;
  qreal trailingReserve = 0;
  bool chipShowsName = false;
  qreal nameWidth = 0;
  bool titleShown = false;
  // The search field fills the row (active tags); its width is then what
  // the row leaves, `searchWidth` its width when that is unbounded.
  bool searchFills = false;
  qreal searchWidth = 0;
  // The drag area's width beside a filling search field.
  qreal fillingDragWidth = 0;
  // Add and sort buttons are placed.
  bool actionButtons = false;
};

LibraryHeaderRowLayout libraryHeaderRowLayout(const LibraryHeaderRowInputs& in);

// The width of a filling search field when nothing bounds it.
qreal libraryRowFillingSearchWidth(qreal rest, qreal floor);

struct LibrarySelectionRowInputs {
  qreal width = 0;
  // The count-only and full widths of the selection label.
  qreal countWidth = 0;
  qreal fullWidth = 0;
  int selectedTags = 0;
  // The tag filter chips' minimum for the selected tags.
  qreal chipsMinimum = 0;
  bool text = false;
  bool m3 = false;
  qreal suffixWidth = 30;
  bool readOnly = false;
  bool tagAction = false;
};

struct LibrarySelectionRowLayout {
  qreal floor = 0;
  int actionSlots = 0;
  qreal labelWidth = 0;
  qreal searchWidth = 0;
};

LibrarySelectionRowLayout librarySelectionRowLayout(const LibrarySelectionRowInputs& in);

// MultiSelectionActions' fitting: the slots that fit in `width` with the
// reserve of the label and a floor (for n from `maximum` down to 2, the
// first with width − 44 n ≥ reserve + floor; else 1).
int multiSelectionShownFor(int maximum, qreal countWidth, qreal fullWidth, qreal width, qreal floor = 0);

}  // namespace qv
