#pragma once

// The pure part of the chart's column flow: row kinds, the reported
// arrangement and the packing of measured row heights into columns. No
// widgets; any thread. Lengths are logical pixels.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace qv {

// How a row counts when rows are packed into columns.
enum class ChartRowKind {
  header,  // a section heading: moves along with the row after it; loses its gap at a column top
  line,    // any other content row
  spacer,  // a blank row: nothing at a column top; left out of the typical width
};

// "ChartRowKind.header", …
QString toString(ChartRowKind kind);

// The arrangement one layout chose, as the flow reports it.
struct ChartFlowGeometry {
  int columnCount = 1;
  qreal columnWidth = 0;
  qreal gutter = 0;
  qreal widestRowWidth = 0;
  qreal availableWidth = 0;  // the incoming maximum width
  QList<int> columnStarts;   // first row of each column, ascending, first 0

  bool operator==(const ChartFlowGeometry&) const = default;
};

size_t qHash(const ChartFlowGeometry& geometry, size_t seed = 0);

// The outcome of one packing.
struct ColumnPacking {
  bool fits = false;
  QList<int> columnStarts;
  // The tallest column when it fits; the capacity tried when it ran out of
  // columns.
  qreal height = 0;
};

// Greedy packing, top to bottom, into at most `columns` columns of
// `capacity`; the last column holds `cornerReserve` less. A NaN height counts
// as 0; an infinite one never fits.
ColumnPacking packChartRows(int columns, const std::vector<qreal>& heights, const std::vector<ChartRowKind>& kinds,
                            qreal headerGap, qreal cornerReserve, qreal capacity);

// The packing at the lowest capacity that still fits (20 bisection steps),
// or the plain packing when that does not fit or uses fewer than 2 columns.
ColumnPacking balancedPackChartRows(int columns, const std::vector<qreal>& heights,
                                    const std::vector<ChartRowKind>& kinds, qreal headerGap, qreal cornerReserve,
                                    qreal capacity);

// The narrowest a wrapping column may be: the typical row width clamped to
// 280 … 500.
qreal wrappingColumnFloor(qreal typicalRowWidth);

// The upper median of the widths greater than 0 whose row is no spacer; 0
// when there is none.
qreal typicalRowWidth(const std::vector<qreal>& widths, const std::vector<ChartRowKind>& kinds);

// The last row of the column holding `row`; rowCount − 1 when no start is at
// or before it, and never more than that.
int columnEndFor(const QList<int>& columnStarts, int row, int rowCount);

}  // namespace qv
