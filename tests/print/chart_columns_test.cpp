/*
 * Checks how a list of entry heights is flowed into pages of two-column bands and full-width
 * spans. Short specs become entries, the flow runs on them, and its bands are rendered back to
 * strings of entry indices and heights, so an expectation shows order, column and band height at
 * once. A dropped entry shows up as a missing index.
 */
#include "print/chart_columns.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv;

namespace {

// Entries written as letters and heights: P allows a break, L is a label of
// level 1 that allows none, B a droppable blank, T spans. Payloads are the
// entries' indices.
std::vector<ChartColumnEntry<int>> entries(const std::vector<std::string>& specs) {
  std::vector<ChartColumnEntry<int>> out;
  for (const auto& spec : specs) {
    // The number starts at the second character, so a spec without one makes std::stod throw.
    ChartColumnEntry<int> e{int(out.size()), std::stod(spec.substr(1))};
    switch (spec[0]) {
      case 'L':
        e.allowsBreakAfter = false;
        e.level = 1;
        break;
      case 'B':
        e.allowsBreakAfter = false;
        e.droppable = true;
        break;
      case 'T': e.spans = true; break;
      default: break;
    }
    out.push_back(e);
  }
  return out;
}

// Each band as "left|right@height", a spanning one as "=items@height".
std::vector<std::vector<std::string>> flowed(const std::vector<std::string>& specs, double page) {
  std::vector<std::vector<std::string>> out;
  const auto items = [](const std::vector<int>& indices) {
    std::string s;
    for (const int i : indices) {
      if (!s.empty()) s += ',';
      s += std::to_string(i);
    }
    return s;
  };
  for (const auto& bands : flowChartColumns(entries(specs), 6, page, page)) {
    auto& page = out.emplace_back();
    for (const auto& band : bands) {
      char height[32];
      std::snprintf(height, sizeof height, "@%g", band.height);
      std::string row = band.spanning ? "=" : "";
      row += items(band.left);
      if (!band.spanning) {
        row += '|';
        row += items(band.right);
      }
      row += height;
      page.push_back(row);
      // The string form leaves out the right column of a span, so a stray item there would
      // otherwise go unnoticed.
      if (band.spanning) {
        EXPECT_TRUE(band.right.empty());
      }
    }
  }
  return out;
}

using Pages = std::vector<std::vector<std::string>>;

}  // namespace

TEST(FlowChartColumns, ColumnsFillLeftFirstAndPagesFollow) {
  EXPECT_EQ(flowed({"L20", "P30", "P30"}, 200), (Pages{{"0,1,2|@80"}}));
  EXPECT_EQ(flowed(std::vector<std::string>(10, "P30"), 100), (Pages{{"0,1,2|3,4,5@90"}, {"6,7,8|9@90"}}));
  EXPECT_EQ(flowed({"P30", "P250", "P30"}, 100), (Pages{{"0|1@250"}, {"2|@30"}}));
  EXPECT_EQ(flowed({}, 100), (Pages{{}}));
}

TEST(FlowChartColumns, SectionsStartAColumnWholeAndBlanksNeverStartOne) {
  EXPECT_EQ(flowed({"L20", "P30", "P30", "L20", "P30"}, 100), (Pages{{"0,1,2|3,4@80"}}));
  // The blank would fill the left column to exactly 100, yet the band is 90 high: index 2 is
  // dropped, not placed.
  EXPECT_EQ(flowed({"P60", "P30", "B10", "L20", "P30"}, 100), (Pages{{"0,1|3,4@90"}}));
}

TEST(FlowChartColumns, ColumnsBeforeASpanAreBalancedAndTheSpanTakesItsLabel) {
  EXPECT_EQ(flowed({"P10", "P10", "P10", "P10", "P10", "P10", "L20", "T15", "T15"}, 200),
            (Pages{{"0,1,2|3,4,5@30", "=6,7,8@50"}}));
  // The two spans total 100, which fits a page of 120 but not below the 60 already used, so they
  // move on together.
  EXPECT_EQ(flowed({"P30", "P30", "P30", "P30", "T50", "T50"}, 120), (Pages{{"0,1|2,3@60"}, {"=4,5@100"}}));
  // Four spans total 160 and fit no page whole, so they split: 60 + 40 leaves no room for another
  // 40, and the other three fill the next page to exactly 120.
  EXPECT_EQ(flowed({"P30", "P30", "P30", "P30", "T40", "T40", "T40", "T40"}, 120),
            (Pages{{"0,1|2,3@60", "=4@40"}, {"=5,6,7@120"}}));
}

TEST(FlowChartColumns, OverTallEntriesAreStillPlacedAlone) {
  EXPECT_EQ(flowed({"T300", "P10"}, 100), (Pages{{"=0@300"}, {"1|@10"}}));
  EXPECT_EQ(flowed({"L150", "L150"}, 100), (Pages{{"0|1@150"}}));
}
