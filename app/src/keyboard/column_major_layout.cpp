/*
 * Splits a list into columns by dynamic programming over the places where a column may end. The
 * constructor works out how many rows and columns fit, picks the column lengths and sums them into
 * the start indices that the lookups read. With breaks present, a score table gives the lowest cut
 * cost, a binary search finds the smallest column height that still reaches it, and the lengths
 * are then read back from a table for that height.
 */
#include "keyboard/column_major_layout.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace qv {

namespace {

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

ColumnMajorLayout::ColumnMajorLayout(QSet<int> breakIndices, int itemCount, qreal maxHeight, qreal rowExtent,
                                     qreal maxWidth)
    : itemCount_(std::max(0, itemCount)),
      rowExtent_(rowExtent),
      maxWidth_(maxWidth),
      maxHeight_(maxHeight),
      breaks_(std::move(breakIndices)) {
  const int all = std::max(itemCount_, 1);
  // An unbounded or empty axis would make the floors below undefined.
  if (!std::isfinite(maxHeight) || maxHeight <= 0 || !(rowExtent > 0)) {
    rowsFit_ = all;
  } else {
    // At least one row is kept: a height of 500 with rows of 60 gives 8, and a height of 40 gives
    // 1.
    rowsFit_ = static_cast<int>(std::clamp(std::floor(maxHeight / rowExtent), 1.0, static_cast<double>(all)));
  }
  if (!std::isfinite(maxWidth)) {
    columnsFit_ = all;
  } else {
    // Columns have one gap fewer than their count, so one gap is added before dividing. A width of
    // 1200 gives 1186 / 390, floored to 3.
    const double fit = std::floor((maxWidth - 2 * kColumnSidePadding + kColumnGap) / (kColumnMinWidth + kColumnGap));
    columnsFit_ = static_cast<int>(std::clamp(fit, 1.0, static_cast<double>(all)));
  }
  lengths_ = chooseLengths(rowsFit_, columnsFit_);
  int start = 0;
  for (int length : lengths_) {
    starts_.append(start);
    start += length;
  }
}

bool ColumnMajorLayout::matches(const QSet<int>& breakIndices, int itemCount, qreal maxHeight, qreal rowExtent,
                                qreal maxWidth) const {
  return itemCount == itemCount_ && maxHeight == maxHeight_ && rowExtent == rowExtent_ && maxWidth == maxWidth_ &&
         breakIndices == breaks_;
}

QList<int> ColumnMajorLayout::chooseLengths(int rows, int maxColumns) const {
  const int n = itemCount_;
  // An empty list also ends here and gets a single column of length 0.
  if (n <= rows || maxColumns <= 1) return {n};
  const int fewest = ceilDiv(n, rows);
  if (breaks_.isEmpty()) {
    const int k = std::min(maxColumns, fewest);
    QList<int> lengths;
    // The first n % k columns take one item more: 11 items in 3 columns give 4, 4, 3.
    for (int i = 0; i < k; ++i) lengths.append(n / k + (i < n % k ? 1 : 0));
    return lengths;
  }
  for (int k = fewest; k <= maxColumns; ++k) {
    // A score of 0 or less means that no column except the last ends on a break.
    const int best = scores(k, rows, true)[k][0];
    if (best <= 0) return partition(k, shortestLimit(k, rows, best, true));
  }
  // Reached when no column count that fits both axes scores 0 or less. Columns may then grow past
  // the rows that fit, and the rewards only choose among splits within the limit found.
  const int best = scores(maxColumns, n, false)[maxColumns][0];
  return partition(maxColumns, shortestLimit(maxColumns, n, best, false));
}

int ColumnMajorLayout::cutScore(int e, int k, bool rewarded) const {
  if (e >= itemCount_) return 0;
  // The k - 1 cuts between columns can earn at most k - 1 rewards, so they cannot pay off one
  // penalty of k + 1. With 3 columns that is 2 against 4.
  int score = breaks_.contains(e - 1) ? k + 1 : 0;
  if (rewarded && breaks_.contains(e)) score -= 1;
  return score;
}

QList<QList<int>> ColumnMajorLayout::scores(int k, int limit, bool rewarded) const {
  const int n = itemCount_;
  const int infinity = scoreInfinity(k);
  QList<QList<int>> table(k + 1, QList<int>(n + 1, infinity));
  // Zero columns can hold only the empty tail, so the rest of this row stays unreachable.
  table[0][n] = 0;
  for (int j = 1; j <= k; ++j) {
    const QList<int>& before = table[j - 1];
    QList<int>& row = table[j];
    const auto value = [&](int e) { return before[e] + cutScore(e, k, rewarded); };
    std::deque<int> window;  // candidate ends, their values rising from the front
    for (int s = n - 1; s >= 0; --s) {
      const int e = s + 1;
      // As s falls, larger ends go out of reach first. A new, smaller end therefore replaces those
      // that cost no less, and the front stays the cheapest end within the limit.
      if (before[e] < infinity) {
        const int v = value(e);
        while (!window.empty() && value(window.back()) >= v) window.pop_back();
        window.push_back(e);
      }
      while (!window.empty() && window.front() > s + limit) window.pop_front();
      if (!window.empty()) row[s] = value(window.front());
    }
  }
  return table;
}

// `hi` must already reach `score`, the least score at that limit. A larger limit only adds
// possible splits, so the limits that reach it form an unbroken range up to `hi` and halving is
// valid.
int ColumnMajorLayout::shortestLimit(int k, int hi, int score, bool rewarded) const {
  int lo = ceilDiv(itemCount_, k);
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (scores(k, mid, rewarded)[k][0] == score) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

QList<int> ColumnMajorLayout::partition(int k, int limit) const {
  const int n = itemCount_;
  const QList<QList<int>> table = scores(k, limit, true);
  QList<int> lengths;
  int c = 0;
  for (int i = k; i >= 1; --i) {
    // Tries the longest column first, so among equally good splits the earlier columns get the
    // extra items.
    for (int e = std::min(n, c + limit); e >= c + 1; --e) {
      if (cutScore(e, k, true) + table[i - 1][e] == table[i][c]) {
        lengths.append(e - c);
        c = e;
        break;
      }
    }
  }
  return lengths;
}

int ColumnMajorLayout::columnOf(int index) const {
  // Searching from the right, an index past the end lands in the last column and a negative one
  // falls through to 0.
  for (int j = columns() - 1; j >= 1; --j) {
    if (starts_[j] <= index) return j;
  }
  return 0;
}

int ColumnMajorLayout::rowOf(int index) const { return index - starts_[columnOf(index)]; }

int ColumnMajorLayout::neighbour(int index, int delta) const {
  const int d = std::clamp(columnOf(index) + delta, 0, columns() - 1);
  if (lengths_[d] == 0) return index;
  // With lengths 4, 4, 3, moving right from item 7 (row 3) gives 8 + 2, item 10.
  return starts_[d] + std::min(rowOf(index), lengths_[d] - 1);
}

qreal ColumnMajorLayout::columnWidth(qreal areaWidth) const {
  const int c = std::max(columns(), 1);
  return (areaWidth - 2 * kColumnSidePadding - (c - 1) * kColumnGap) / c;
}

qreal ColumnMajorLayout::columnLeft(int column, qreal areaWidth) const {
  return kColumnSidePadding + column * (columnWidth(areaWidth) + kColumnGap);
}

}  // namespace qv
