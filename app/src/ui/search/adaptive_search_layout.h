#pragma once

// What the adaptive search field shows inside from the width it is given:
// the clear button, the suffix, the search icon and the tag chips. A pure
// function of its inputs.

namespace qv {

struct AdaptiveSearchLayoutInputs {
  // The width the inner box is given.
  qreal width = 0;
  bool expanded = false;
  bool hasText = false;
  bool clearAllowed = true;
  bool tagFilter = false;
  int selectedTags = 0;
  // The tag filter chips' minimum for the selected tags, and their width
  // all named.
  qreal chipsMinimum = 0;
  qreal namedChipsWidth = 0;
  qreal suffixWidth = 30;
  bool hasSuffix = false;
  bool m3 = false;
};

struct AdaptiveSearchLayout {
  bool textShown = false;
  int trailingSlots = 0;
  bool filterExpanded = false;
  bool chips = false;
  qreal suffixSlotWidth = 0;
  bool clearShown = false;
  bool suffixShown = false;
  bool noSearchIconRoom = false;
  bool searchIconBesideChips = false;
  bool bare = false;
  // The leading search icon shows.
  bool leadingIcon = false;
  // The width handed to the tag chips.
  qreal chipsBudget = 0;
  qreal leadingMinimumWidth = 44;
};

AdaptiveSearchLayout adaptiveSearchLayoutFor(const AdaptiveSearchLayoutInputs& in);

// The width of the collapsed field: the search icon, and the tag button
// beside it when a tag filter is given and the field may collapse.
qreal adaptiveSearchCollapsedWidth(bool tagFilter, bool alwaysExpanded);

}  // namespace qv
