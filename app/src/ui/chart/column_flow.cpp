/*
 * Packs measured row heights into columns and answers small questions about the result.
 * packChartRows fills columns greedily and then totals them in a second pass;
 * balancedPackChartRows calls it again and again with smaller capacities to even the columns out.
 * Both passes use the same contribution rule, so a row counts alike when it is placed and when its
 * column is totalled. The functions keep no state between calls.
 */
#include "ui/chart/column_flow.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace qv {

QString toString(ChartRowKind kind) {
  switch (kind) {
    case ChartRowKind::header: return QStringLiteral("ChartRowKind.header");
    case ChartRowKind::line: return QStringLiteral("ChartRowKind.line");
    case ChartRowKind::spacer: return QStringLiteral("ChartRowKind.spacer");
  }
  return {};
}

size_t qHash(const ChartFlowGeometry& geometry, size_t seed) {
  seed = qHashMulti(seed, geometry.columnCount, geometry.columnWidth, geometry.gutter, geometry.widestRowWidth,
                    geometry.availableWidth);
  return qHashRange(geometry.columnStarts.begin(), geometry.columnStarts.end(), seed);
}

namespace {

ChartRowKind kindAt(const std::vector<ChartRowKind>& kinds, size_t i) {
  // The kinds may be shorter than the heights; rows past their end count as lines.
  return i < kinds.size() ? kinds[i] : ChartRowKind::line;
}

qreal heightAt(const std::vector<qreal>& heights, size_t i) {
  const qreal h = heights[i];
  // A NaN carried into a sum would make each later comparison with the capacity false, so the
  // column would never break.
  return std::isnan(h) ? 0 : h;
}

// What a row adds to its column: nothing for a spacer at the top, a heading
// at the top without its gap.
qreal contribution(const std::vector<qreal>& heights, const std::vector<ChartRowKind>& kinds, size_t i, bool atTop,
                   qreal headerGap) {
  const ChartRowKind kind = kindAt(kinds, i);
  if (atTop && kind == ChartRowKind::spacer) return 0;
  const qreal h = heightAt(heights, i);
  return atTop && kind == ChartRowKind::header ? h - headerGap : h;
}

}  // namespace

ColumnPacking packChartRows(int columns, const std::vector<qreal>& heights, const std::vector<ChartRowKind>& kinds,
                            qreal headerGap, qreal cornerReserve, qreal capacity) {
  const int rows = static_cast<int>(heights.size());
  QList<int> starts{0};
  const qreal lastCapacity = std::max(capacity - cornerReserve, qreal(0));
  qreal sum = 0;
  int r = 0;
  while (r < rows) {
    // A sum of 0 means nothing with height is placed yet, so the row after a leading spacer still
    // counts as at the top.
    const bool atTop = sum == 0;
    sum += contribution(heights, kinds, static_cast<size_t>(r), atTop, headerGap);
    const bool last = starts.size() >= columns;
    // A row at the top is accepted whatever its height, so each new column takes a row and the
    // loop moves on; a row that is too tall is caught by the check on the tallest column.
    if (!atTop && sum > (last ? lastCapacity : capacity)) {
      int next = r;
      // With heights 40, 20 (heading), 50, a gap of 5 and capacity 100, the third row brings the
      // sum to 110, so column two starts at the heading and totals 15 + 50 = 65. A heading that
      // opens its column stays, or the same break would repeat forever.
      if (r - 1 >= 0 && kindAt(kinds, static_cast<size_t>(r - 1)) == ChartRowKind::header && starts.back() < r - 1) {
        next = r - 1;
      }
      if (last) return {false, starts, capacity};
      starts.append(next);
      sum = 0;
      r = next;
      continue;
    }
    ++r;
  }
  qreal tallest = 0;
  qreal lastTotal = 0;
  for (qsizetype c = 0; c < starts.size(); ++c) {
    const int end = c + 1 < starts.size() ? starts[c + 1] : rows;
    qreal total = 0;
    for (int i = starts[c]; i < end; ++i) {
      total += contribution(heights, kinds, static_cast<size_t>(i), total == 0, headerGap);
    }
    tallest = std::max(tallest, total);
    lastTotal = total;
  }
  bool fits = true;
  // The test for infinity matters when the capacity is infinite too, as the comparison alone would
  // then pass.
  if (tallest > capacity || std::isinf(tallest)) {
    fits = false;
  } else if (starts.size() >= columns) {
    fits = lastTotal <= capacity - cornerReserve;
  }
  return {fits, starts, tallest};
}

ColumnPacking balancedPackChartRows(int columns, const std::vector<qreal>& heights,
                                    const std::vector<ChartRowKind>& kinds, qreal headerGap, qreal cornerReserve,
                                    qreal capacity) {
  ColumnPacking packing = packChartRows(columns, heights, kinds, headerGap, cornerReserve, capacity);
  if (!packing.fits || packing.columnStarts.size() < 2) return packing;
  qreal low = 0;
  qreal high = capacity;
  // high only takes capacities that fit, beginning with the one tested above. Twenty halvings
  // bring a range of 1000 below 0.001.
  for (int step = 0; step < 20; ++step) {
    const qreal mid = (low + high) / 2;
    if (packChartRows(columns, heights, kinds, headerGap, cornerReserve, mid).fits) {
      high = mid;
    } else {
      low = mid;
    }
  }
  // The last probe may have failed, so the rows are packed once more at high.
  return packChartRows(columns, heights, kinds, headerGap, cornerReserve, high);
}

qreal wrappingColumnFloor(qreal typicalRowWidth) { return std::clamp(typicalRowWidth, qreal(280), qreal(500)); }

qreal typicalRowWidth(const std::vector<qreal>& widths, const std::vector<ChartRowKind>& kinds) {
  std::vector<qreal> kept;
  kept.reserve(widths.size());
  for (size_t i = 0; i < widths.size(); ++i) {
    // NaN widths fail this comparison as well, which keeps them out of the sort.
    if (widths[i] > 0 && kindAt(kinds, i) != ChartRowKind::spacer) kept.push_back(widths[i]);
  }
  if (kept.empty()) return 0;
  std::sort(kept.begin(), kept.end());
  return kept[kept.size() / 2];
}

int columnEndFor(const QList<int>& columnStarts, int row, int rowCount) {
  const int lastRow = rowCount - 1;
  qsizetype column = -1;
  for (qsizetype c = 0; c < columnStarts.size(); ++c) {
    // The starts ascend, so the last match wins: with starts 0, 4, 9 and 12 rows, row 5 is in
    // column 1, which ends at row 8.
    if (columnStarts[c] <= row) column = c;
  }
  if (column < 0) return lastRow;
  const int end = column + 1 < columnStarts.size() ? columnStarts[column + 1] - 1 : lastRow;
  return std::min(end, lastRow);
}

}  // namespace qv
