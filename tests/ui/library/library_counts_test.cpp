/*
 * Checks the count texts, with their plurals, the "3 of 12" form for a partial count and the empty
 * label when there is nothing to show.
 */
#include "ui/library/library_counts.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(LibraryCountLabels, CountAndJoinTheirNouns) {
  EXPECT_EQ(libraryCountLabel(u"song"_qs, 12, 12), u"12 songs"_qs);
  EXPECT_EQ(libraryCountLabel(u"song"_qs, 12, 3), u"3 of 12 songs"_qs);
  EXPECT_EQ(libraryCountLabel(u"song"_qs, 12, 0), QString());
  EXPECT_EQ(libraryCountLabel(u"setlist"_qs, 0, 0), QString());
  EXPECT_EQ(libraryCountLabel(u"setlist"_qs, 1, 1), u"1 setlist"_qs);
  EXPECT_EQ(countWithNoun(1, u"song"_qs), u"1 song"_qs);
  EXPECT_EQ(countWithNoun(0, u"song"_qs), u"0 songs"_qs);
  // The setlist count is passed first but printed last.
  EXPECT_EQ(bandCountsLabel(1, 12), u"12 songs · 1 setlist"_qs);
}

}  // namespace
}  // namespace qv
