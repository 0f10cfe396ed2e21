// Packing measured rows into columns: plain numbers in, starts and heights
// out.
#include "ui/chart/column_flow.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace qv::test {
namespace {

using K = ChartRowKind;
// A heading's height includes this gap, which is dropped where the heading tops a column: 18
// counts as 18 - 7 = 11 there.
constexpr qreal kGap = 7;

struct PackCase {
  const char* name;
  std::vector<qreal> heights;
  std::vector<K> kinds;
  int columns;
  qreal capacity;
  // Taken off the last column only: at capacity 70 a reserve of 20 leaves 50, too little for two
  // rows of 30, while 10 leaves exactly 60.
  qreal reserve;
  bool fits;
  QList<int> starts;
  qreal height;
};

TEST(PackChartRows, PacksGreedilyWithHeadingsMovingAlongAndSpacersFreeAtTheTop) {
  // At capacity 80 the first three rows take 11 + 30 + 30 = 71. The spacer would make 83, so it
  // opens column two at height 0, and the heading behind it still drops its gap: 71 again.
  const std::vector<qreal> song = {18, 30, 30, 12, 18, 30, 30};
  const std::vector<K> songKinds = {K::header, K::line, K::line, K::spacer, K::header, K::line, K::line};
  // At capacity 70 those 71 are too many, so row 2 opens a column. Rows 2 to 4 reach 30 + 12 + 18
  // = 60, row 5 overruns and takes heading 4 along, and the third column again needs 71 with no
  // column left.
  const std::vector<PackCase> cases = {
      {"spacer at a column top counts 0 and the heading after it loses its gap",
       song,
       songKinds,
       2,
       80,
       0,
       true,
       {0, 3},
       71},
      {"a heading moves with its row, then the columns run out", song, songKinds, 3, 70, 0, false, {0, 2, 4}, 70},
      {"a heading after a line moves to the next column",
       {30, 18, 30, 30},
       {K::line, K::header, K::line, K::line},
       2,
       72,
       0,
       true,
       {0, 1},
       71},
      {"a heading alone in its column stays",
       {18, 60, 30},
       {K::header, K::line, K::line},
       3,
       70,
       0,
       true,
       {0, 1, 2},
       60},
      {"the corner reserve shortens the last column: too much",
       {30, 30, 30, 30},
       {K::line, K::line, K::line, K::line},
       2,
       70,
       20,
       false,
       {0, 2},
       70},
      {"the corner reserve shortens the last column: enough",
       {30, 30, 30, 30},
       {K::line, K::line, K::line, K::line},
       2,
       70,
       10,
       true,
       {0, 2},
       60},
      {"a row taller than the capacity is taken at a column top but does not fit",
       {30, 120},
       {K::line, K::line},
       2,
       100,
       0,
       false,
       {0, 1},
       120},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ColumnPacking p = packChartRows(c.columns, c.heights, c.kinds, kGap, c.reserve, c.capacity);
    EXPECT_EQ(p.fits, c.fits);
    EXPECT_EQ(p.columnStarts, c.starts);
    EXPECT_DOUBLE_EQ(p.height, c.height);
  }
}

TEST(PackChartRows, NonFiniteHeights_NanCountsZeroAndInfinityNeverFits) {
  const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
  const qreal inf = std::numeric_limits<qreal>::infinity();
  // 30 + 0 + 30 equals the capacity of 60, so a column may be filled exactly. Added as it is, the
  // NaN would make the sum NaN.
  const ColumnPacking withNan = packChartRows(2, {30, nan, 30}, {K::line, K::line, K::line}, kGap, 0, 60);
  EXPECT_TRUE(withNan.fits);
  EXPECT_EQ(withNan.columnStarts, QList<int>({0}));
  EXPECT_DOUBLE_EQ(withNan.height, 60);
  EXPECT_FALSE(packChartRows(3, {30, inf, 30}, {K::line, K::line, K::line}, kGap, 0, 100).fits);
  EXPECT_FALSE(balancedPackChartRows(3, {inf}, {K::line}, kGap, 0, 100).fits);
}

TEST(BalancedPackChartRows, SpreadsRowsOverFewerColumnsThanTried) {
  const std::vector<qreal> four = {30, 30, 30, 30};
  const std::vector<K> lines(4, K::line);
  // Greedy packing at capacity 100 would put three rows in the first column. The lowest height
  // that three columns allow is 60, and at 60 two columns already hold all four rows.
  const ColumnPacking p = balancedPackChartRows(3, four, lines, kGap, 0, 100);
  EXPECT_TRUE(p.fits);
  EXPECT_EQ(p.columnStarts, QList<int>({0, 2}));
  EXPECT_NEAR(p.height, 60, 1e-9);
  const ColumnPacking tall = balancedPackChartRows(2, {30, 150}, {K::line, K::line}, kGap, 0, 100);
  EXPECT_FALSE(tall.fits);
  EXPECT_EQ(tall.columnStarts, QList<int>({0, 1}));
}

TEST(ColumnFlowHelpers, FloorTypicalWidthAndColumnEnds) {
  EXPECT_EQ(wrappingColumnFloor(100), 280);
  EXPECT_EQ(wrappingColumnFloor(350), 350);
  EXPECT_EQ(wrappingColumnFloor(900), 500);
  // The middle width in sorted order; an even count takes the upper of the two middle ones, here
  // 30 rather than 20.
  EXPECT_EQ(typicalRowWidth({10, 20, 30, 40}, {K::line, K::line, K::line, K::line}), 30);
  EXPECT_EQ(typicalRowWidth({10, 20, 30}, {K::line, K::line, K::line}), 20);
  EXPECT_EQ(typicalRowWidth({0, 10, 500, 20, 30}, {K::line, K::line, K::spacer, K::header, K::line}), 20);
  EXPECT_EQ(typicalRowWidth({}, {}), 0);

  // The end is the last row of the column holding `row`: one before the next start, or the last
  // row of all. A row before the first start, or a next start past the rows, also gives the last
  // row, 11.
  struct EndCase {
    QList<int> starts;
    int row;
    int rows;
    int end;
  };
  for (const EndCase& c : std::vector<EndCase>{{{0, 5, 9}, 0, 12, 4},
                                               {{0, 5, 9}, 6, 12, 8},
                                               {{0, 5, 9}, 10, 12, 11},
                                               {{3, 7}, 1, 12, 11},
                                               {{0, 20}, 5, 12, 11}}) {
    EXPECT_EQ(columnEndFor(c.starts, c.row, c.rows), c.end) << c.row;
  }
}

TEST(ChartFlowGeometry, ComparesAndHashesByValueAndKindsPrintTheirName) {
  const ChartFlowGeometry a{2, 300, 50, 300, 1000, {0, 4}};
  ChartFlowGeometry b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  b.columnStarts = {0, 5};
  EXPECT_NE(a, b);
  EXPECT_NE(qHash(a), qHash(b));
  // Reset first, so that the gutter is the only difference compared.
  b = a;
  b.gutter = 32;
  EXPECT_NE(a, b);
  EXPECT_EQ(toString(ChartRowKind::header), QStringLiteral("ChartRowKind.header"));
  EXPECT_EQ(toString(ChartRowKind::spacer), QStringLiteral("ChartRowKind.spacer"));
}

}  // namespace
}  // namespace qv::test
