#pragma once

// Balanced columns of a list read top to bottom, then left to right, that
// keep break items (a setlist's set breaks) at the tops of columns.
//
// Thread: any; plain values.

#include <QList>
#include <QSet>
#include <QtGlobal>

namespace qv {

// The geometry shared by the ordered columns and their drag: 12 px at each
// side, 10 px between columns, columns at least 380 px wide.
inline constexpr qreal kColumnSidePadding = 12;
inline constexpr qreal kColumnGap = 10;
inline constexpr qreal kColumnMinWidth = 380;

class ColumnMajorLayout {
 public:
  // Splits `itemCount` items into columns of rows of `rowExtent` that fit
  // `maxHeight` and columns that fit `maxWidth`. A height or width that is
  // not finite and positive, or a row extent that is not positive, leaves
  // that axis unbounded (all rows fit, or all columns fit).
  ColumnMajorLayout(QSet<int> breakIndices, int itemCount, qreal maxHeight, qreal rowExtent, qreal maxWidth);

  int itemCount() const { return itemCount_; }
  qreal rowExtent() const { return rowExtent_; }
  qreal maxWidth() const { return maxWidth_; }
  qreal maxHeight() const { return maxHeight_; }
  const QSet<int>& breakIndices() const { return breaks_; }
  int columns() const { return static_cast<int>(lengths_.size()); }
  const QList<int>& lengths() const { return lengths_; }
  const QList<int>& starts() const { return starts_; }
  int rowsFit() const { return rowsFit_; }
  int columnsFit() const { return columnsFit_; }

  // Whether this layout was computed for these inputs.
  bool matches(const QSet<int>& breakIndices, int itemCount, qreal maxHeight, qreal rowExtent, qreal maxWidth) const;

  // The column holding `index`.
  int columnOf(int index) const;
  // `index`'s row within its column.
  int rowOf(int index) const;
  // The item at the same row in the column `delta` away (clamped to the
  // columns and to that column's length); `index` when that column is empty.
  int neighbour(int index, int delta) const;
  // The width of one column in an area `areaWidth` wide, and the left edge
  // of column `column`.
  qreal columnWidth(qreal areaWidth) const;
  qreal columnLeft(int column, qreal areaWidth) const;

  // The column lengths for `rows` rows and at most `maxColumns` columns; the
  // layout's own are those for rowsFit() and columnsFit().
  QList<int> chooseLengths(int rows, int maxColumns) const;
  // The least total cut score of splitting items s..n-1 into exactly j
  // columns of at most `limit` items, as a table [j][s]; unreachable
  // entries hold scoreInfinity().
  QList<QList<int>> scores(int k, int limit, bool rewarded) const;
  // The score of a cut ending a column before item `e` among `k` columns.
  int cutScore(int e, int k, bool rewarded) const;
  int scoreInfinity(int k) const { return (itemCount_ + 1) * (k + 1); }

 private:
  int shortestLimit(int k, int hi, int score, bool rewarded) const;
  QList<int> partition(int k, int limit) const;

  int itemCount_;
  qreal rowExtent_;
  qreal maxWidth_;
  qreal maxHeight_;
  QSet<int> breaks_;
  int rowsFit_;
  int columnsFit_;
  QList<int> lengths_;
  QList<int> starts_;
};

}  // namespace qv
