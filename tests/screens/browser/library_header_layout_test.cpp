/*
 * Pins the widths at which a library header row changes shape, by calling pure layout functions
 * with numbers and comparing the returned fields, so no widget is built. The header tests feed a
 * row width and flags through one function; the selection tests ask how many action buttons fit
 * beside a count label. Cases come in pairs one pixel apart, so a changed constant shows up as a
 * moved threshold.
 */
#include "screens/browser/library_header_layout.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Fields not named here keep their defaults, so a test switches on one more input by changing the
// returned copy.
LibraryHeaderRowInputs songsLike(qreal width) {
  return {.width = width, .actions = true, .tabs = true, .tagFilter = true};
}

TEST(LibraryHeaderLayout, SongsAtAThousandShowEverythingWithA220Search) {
  const LibraryHeaderRowLayout row = libraryHeaderRowLayout(songsLike(1000));
  EXPECT_EQ(row.m, 653);
  EXPECT_FALSE(row.compact);
  EXPECT_TRUE(row.tabsShown);
  EXPECT_EQ(row.tabWidth, 289 + 12);
  EXPECT_EQ(row.searchWidth, 220);
  EXPECT_TRUE(row.actionButtons);
  EXPECT_FALSE(row.searchFills);
}

TEST(LibraryHeaderLayout, NarrowRowsHideTheSwitcherAndTheirButtons) {
  const LibraryHeaderRowLayout narrow = libraryHeaderRowLayout(songsLike(424));
  EXPECT_TRUE(narrow.tabsHiddenByWidth);
  EXPECT_FALSE(narrow.tabsShown);
  EXPECT_TRUE(narrow.compact);
  EXPECT_FALSE(narrow.actionButtons) << "a compact row has no add or sort button";
  EXPECT_FALSE(libraryHeaderRowLayout(songsLike(425)).tabsHiddenByWidth);
  LibraryHeaderRowInputs hidden = songsLike(1000);
  hidden.hideTabSwitcher = true;
  EXPECT_FALSE(libraryHeaderRowLayout(hidden).tabsShown);
  EXPECT_FALSE(libraryHeaderRowLayout(hidden).tabsHiddenByWidth);
}

TEST(LibraryHeaderLayout, ActiveTagsMakeTheSearchFill) {
  LibraryHeaderRowInputs tagged = songsLike(1000);
  tagged.tagsActive = true;
  tagged.selectedChipsWidth = 80;
  const LibraryHeaderRowLayout row = libraryHeaderRowLayout(tagged);
  EXPECT_TRUE(row.searchFills);
  EXPECT_EQ(row.floor, 220);
  EXPECT_GT(row.searchWidth, 220);
  // The leftover width is clamped at zero, passed through while it is below the floor, and cut by
  // 44 in the roomy case: 400 gives 356.
  EXPECT_EQ(libraryRowFillingSearchWidth(-20, 220), 0);
  EXPECT_EQ(libraryRowFillingSearchWidth(100, 220), 100);
  EXPECT_EQ(libraryRowFillingSearchWidth(400, 220), 356);
}

TEST(LibraryHeaderLayout, TheBackTitleShowsOnlyWithItsRoom) {
  // Trash: a back title, no tabs, no actions, no tag filter.
  for (const qreal width : {300.0, 399.0, 400.0, 1000.0}) {
    const LibraryHeaderRowLayout row = libraryHeaderRowLayout({.width = width, .back = true});
    EXPECT_EQ(row.m, 199);
    EXPECT_EQ(row.titleShown, width - 199 - 216 >= row.floor) << width;
  }
  // The title needs 44 left over: 458 - 199 - 216 is 43 and fails, while 459 gives 44.
  EXPECT_FALSE(libraryHeaderRowLayout({.width = 458, .back = true}).titleShown);
  EXPECT_TRUE(libraryHeaderRowLayout({.width = 459, .back = true}).titleShown);
  EXPECT_FALSE(libraryHeaderRowLayout({.width = 2000}).titleShown);
}

TEST(LibraryHeaderLayout, TinyWidthsGiveNoNegativeSearch) {
  const LibraryHeaderRowLayout row = libraryHeaderRowLayout(songsLike(100));
  EXPECT_GE(row.searchWidth, 0);
  EXPECT_GE(row.nameWidth, 0);
}

TEST(MultiSelectionFit, ShownForTakesTheFirstCountThatLeavesTheReserve) {
  // Four slots need the full width; three only the bare count.
  EXPECT_EQ(multiSelectionShownFor(4, 10, 80, 4 * 44 + 80), 4);
  // Four slots need 176 + 80 = 256, so 255 drops to three, which needs 132 + 10.
  EXPECT_EQ(multiSelectionShownFor(4, 10, 80, 4 * 44 + 79), 3);
  EXPECT_EQ(multiSelectionShownFor(4, 10, 80, 2 * 44 + 10), 2);
  EXPECT_EQ(multiSelectionShownFor(4, 10, 80, 2 * 44 + 9), 1);
  EXPECT_EQ(multiSelectionShownFor(1, 10, 80, 1000), 1);
  // The last argument is taken from the width first: 1000 - 900 leaves 100, enough for 88 + 10 but
  // not for 132 + 10.
  EXPECT_EQ(multiSelectionShownFor(3, 10, 80, 1000, 900), 2);
}

TEST(MultiSelectionFit, TheSelectionRowSharesItsWidth) {
  const LibrarySelectionRowLayout wide =
      librarySelectionRowLayout({.width = 1000, .countWidth = 9, .fullWidth = 80, .tagAction = true});
  EXPECT_EQ(wide.actionSlots, 4);
  EXPECT_EQ(wide.labelWidth, 80);
  EXPECT_EQ(wide.searchWidth, 220);
  const LibrarySelectionRowLayout readOnly =
      librarySelectionRowLayout({.width = 1000, .countWidth = 9, .fullWidth = 80, .readOnly = true});
  EXPECT_EQ(readOnly.actionSlots, 1);
  const LibrarySelectionRowLayout narrow =
      librarySelectionRowLayout({.width = 300, .countWidth = 9, .fullWidth = 80, .tagAction = false});
  EXPECT_EQ(narrow.actionSlots, 1);
  EXPECT_GE(narrow.searchWidth, 44);
}

}  // namespace
}  // namespace qv
