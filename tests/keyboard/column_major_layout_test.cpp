// The balanced columns of the column-major grid, against worked cases and a
// brute-force oracle.
#include "keyboard/column_major_layout.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>
#include <chrono>
#include <limits>
#include <optional>

using namespace qv;

namespace {

using Lengths = QList<int>;

// 10 items, rows of 40: a height of 160 fits 4 rows; 1184 fits 3 columns.
ColumnMajorLayout tenItems(QSet<int> breaks) { return ColumnMajorLayout(std::move(breaks), 10, 160, 40, 1184); }

// Ten items in three columns with no breaks balance to 4, 3, 3, so the columns start at items 0, 4
// and 7. The width of 1184 is exactly the smallest that holds three columns, as the width formula
// in the random test shows: 14 + 3 * 390.
TEST(ColumnMajorLayout, WorkedCases) {
  const ColumnMajorLayout plain = tenItems({});
  EXPECT_EQ(plain.rowsFit(), 4);
  EXPECT_EQ(plain.columnsFit(), 3);
  EXPECT_EQ(plain.lengths(), Lengths({4, 3, 3}));
  EXPECT_EQ(plain.starts(), Lengths({0, 4, 7}));

  const ColumnMajorLayout breakAtFive = tenItems({5});
  EXPECT_EQ(breakAtFive.scores(3, 4, true)[3][0], 0);
  EXPECT_EQ(breakAtFive.lengths(), Lengths({4, 4, 2}));

  // Item 4 is a break, so a first column of four items ends exactly where the break begins, which
  // brings the table entry down from 0 to -1. The columns then hold items 0-3, 4-7 and 8-9.
  const ColumnMajorLayout breakAtFour = tenItems({4});
  EXPECT_EQ(breakAtFour.scores(3, 4, true)[3][0], -1);
  EXPECT_EQ(breakAtFour.lengths(), Lengths({4, 4, 2}));
  EXPECT_EQ(breakAtFour.starts(), Lengths({0, 4, 8}));
  // A sideways step keeps the row: item 3 is row 3 of column 0, so it goes to row 3 of column 1,
  // item 7. The last column has only two items, so from 7 the row is clamped to item 9. Beyond the
  // last column the item stays put, and going back from 9 uses its real row, 1, and lands on 5.
  EXPECT_EQ(breakAtFour.neighbour(3, 1), 7);
  EXPECT_EQ(breakAtFour.neighbour(7, 1), 9);
  EXPECT_EQ(breakAtFour.neighbour(9, 1), 9);
  EXPECT_EQ(breakAtFour.neighbour(9, -1), 5);
  EXPECT_EQ(breakAtFour.columnOf(8), 2);
  EXPECT_EQ(breakAtFour.rowOf(8), 0);

  // A height of 400 fits ten rows, so six items stay in one column even though the width has room
  // for more. With no column beside it, item 2 is its own neighbour.
  const ColumnMajorLayout short6(QSet<int>(), 6, 400, 40, 2000);
  EXPECT_EQ(short6.lengths(), Lengths({6}));
  EXPECT_EQ(short6.neighbour(2, 1), 2);
}

TEST(ColumnMajorLayout, ColumnsFitTheWidthAtThreeHundredEightyEach) {
  // Two columns of 380 leave 34 of the 794 for the side paddings and the gap, and a second column
  // starting at 402 means 22 come before it besides the first column. That makes the padding 12
  // and the gap 10. One pixel less and only one column fits.
  const ColumnMajorLayout two(QSet<int>(), 20, 40, 40, 794);
  EXPECT_EQ(two.columnsFit(), 2);
  EXPECT_DOUBLE_EQ(two.columnWidth(794), 380);
  EXPECT_DOUBLE_EQ(two.columnLeft(1, 794), 402);
  EXPECT_EQ(ColumnMajorLayout(QSet<int>(), 20, 40, 40, 793).columnsFit(), 1);
}

TEST(ColumnMajorLayout, UnboundedOrEmptyAxesGiveOneColumnOrAllColumnsWithoutUndefinedFloors) {
  const qreal inf = std::numeric_limits<qreal>::infinity();
  const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
  for (qreal height : {inf, nan, 0.0, -5.0}) {
    EXPECT_EQ(ColumnMajorLayout(QSet<int>(), 7, height, 40, 2000).lengths(), Lengths({7})) << height;
  }
  EXPECT_EQ(ColumnMajorLayout(QSet<int>(), 7, 400, 0, 2000).lengths(), Lengths({7}));
  // An infinite width is capped at one column per item. Two rows fit, so seven items need four
  // columns, filled as 2, 2, 2, 1.
  const ColumnMajorLayout wide(QSet<int>(), 7, 80, 40, inf);
  EXPECT_EQ(wide.columnsFit(), 7);
  EXPECT_EQ(wide.lengths(), Lengths({2, 2, 2, 1}));
  // No items still give one column of length 0, so the list of lengths is not empty.
  EXPECT_EQ(ColumnMajorLayout(QSet<int>(), 0, 80, 40, 1000).lengths(), Lengths({0}));
}

// Every split of n items into k non-empty columns, in lexicographic order.
void compositions(int n, int k, Lengths& current, QList<Lengths>& out) {
  if (k == 0) {
    // A path that used up its columns but has items left over is dropped here.
    if (n == 0) out.append(current);
    return;
  }
  // The upper bound leaves at least one item for each of the other k - 1 columns. With k above n
  // the loop does not run and nothing is added; n = 4, k = 2 gives {1,3}, {2,2}, {3,1}.
  for (int first = 1; first <= n - (k - 1); ++first) {
    current.append(first);
    compositions(n - first, k - 1, current, out);
    current.removeLast();
  }
}

// Adds up the layout's own cut scores at the end of each column, the last included: lengths 4, 4,
// 2 are scored at ends 4, 8 and 10.
int score(const ColumnMajorLayout& layout, const Lengths& lengths, int k, bool rewarded) {
  int total = 0;
  int end = 0;
  for (int length : lengths) {
    end += length;
    total += layout.cutScore(end, k, rewarded);
  }
  return total;
}

int longest(const Lengths& lengths) { return *std::max_element(lengths.begin(), lengths.end()); }

// The lengths the rules ask for, by trying every partition.
Lengths bruteForce(const ColumnMajorLayout& layout, int r, int m) {
  const int n = layout.itemCount();
  if (n <= r || m == 1) return {n};
  // Two passes: the first finds the lowest rewarded score among the splits within the limit, the
  // second takes the lexicographically greatest split with that score. On a tie the earlier
  // columns are therefore the longer ones, so {4,4,2} wins over {4,3,3}.
  const auto pick = [&](int k, int limit) {
    QList<Lengths> all;
    Lengths current;
    compositions(n, k, current, all);
    std::optional<int> best;
    for (const Lengths& c : all) {
      if (longest(c) <= limit && (!best || score(layout, c, k, true) < *best)) best = score(layout, c, k, true);
    }
    Lengths chosen;
    for (const Lengths& c : all) {
      if (longest(c) <= limit && score(layout, c, k, true) == *best && (chosen.isEmpty() || c > chosen)) chosen = c;
    }
    return chosen;
  };
  // Returns nothing when no split into k columns keeps every column within the limit. The pair
  // compares by score first and uses the longest column only to settle ties.
  const auto bestUnder = [&](int k, int limit, bool rewarded) -> std::optional<std::pair<int, int>> {
    QList<Lengths> all;
    Lengths current;
    compositions(n, k, current, all);
    std::optional<std::pair<int, int>> best;  // score, then shortest longest column
    for (const Lengths& c : all) {
      if (longest(c) > limit) continue;
      const std::pair<int, int> candidate{score(layout, c, k, rewarded), longest(c)};
      if (!best || candidate < *best) best = candidate;
    }
    return best;
  };
  // Rounds up: 10 items at 4 rows need (10 + 3) / 4 = 3 columns.
  const int fewest = (n + r - 1) / r;
  // Takes the smallest column count whose best rewarded score is zero or less, so an extra column
  // is used only when fewer columns score above zero.
  for (int k = fewest; k <= m; ++k) {
    const auto best = bestUnder(k, r, true);
    if (best && best->first <= 0) return pick(k, best->second);
  }
  // Reached when no count up to m scored well enough, or when even m columns cannot hold the items
  // in r rows. The limit n lifts the row limit. A value exists only while m is at most n, which
  // the caller's random range ensures.
  return pick(m, bestUnder(m, n, false)->second);
}

TEST(ColumnMajorLayout, MatchesABruteForceSearchOverAllPartitions) {
  // The fixed seed repeats the same 400 layouts on each run. At most 12 items keep the number of
  // splits small enough to try them all.
  QRandomGenerator random(24);
  for (int trial = 0; trial < 400; ++trial) {
    const int n = static_cast<int>(random.bounded(1, 13));
    QSet<int> breaks;
    for (int i = 0; i < n; ++i) {
      if (random.bounded(4) == 0) breaks.insert(i);
    }
    // Each trial has at least one break, because the oracle's tie rule favours long first columns,
    // while a layout without breaks is expected to balance them, as in 4, 3, 3.
    if (breaks.isEmpty()) breaks.insert(static_cast<int>(random.bounded(n)));
    const int r = static_cast<int>(random.bounded(1, n + 1));
    const int m = static_cast<int>(random.bounded(1, n + 1));
    // The smallest width for m columns: each takes 380 plus a gap of 10, with one gap too many
    // taken off again. For m = 2 this is 794.
    const ColumnMajorLayout layout(breaks, n, r * 40.0, 40, 2 * kColumnSidePadding - kColumnGap + m * 390.0);
    ASSERT_EQ(layout.rowsFit(), r);
    ASSERT_EQ(layout.columnsFit(), m);
    EXPECT_EQ(layout.lengths(), bruteForce(layout, r, m)) << "n " << n << " r " << r << " m " << m;
  }
}

}  // namespace
