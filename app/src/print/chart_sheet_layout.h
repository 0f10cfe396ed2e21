#pragma once

// The body size of a printed chart and its rows spread over pages, in one
// column or two. Every decision uses the row heights and character counts
// of the row model; nothing is drawn while sizes are tried. Pure; any
// thread.

#include "print/chart_columns.h"
#include "print/chart_sheet_rows.h"
#include "print/print_document.h"

#include <functional>
#include <optional>
#include <vector>

namespace qv {

// Points kept free at the bottom of every page.
inline constexpr double kChartSheetSafetyMargin = 0.5;
// The page footer of a document of two pages or more (6 + 9.86).
inline constexpr double kChartSheetFooterReserve = 15.86;
// Between the two columns; the page draws a rule in it.
inline constexpr double kChartSheetColumnGutter = 18;

struct ChartSheetLayout {
  double bodySize = 12;
  // At least one page, possibly empty.
  std::vector<std::vector<ChartSheetItem>> pages;
  // Two-column layouts only: the bands of every page.
  std::optional<std::vector<std::vector<ChartColumnBand<ChartSheetItem>>>> bands;
};

// The height of the chart's title band at a body size; taken from the first
// page only.
using TitleBandHeight = std::function<double(double bodySize)>;

// The width of one column: (W − gutter) / 2 for more than one column, else
// the content width W.
double chartSheetColumnWidth(const PrintPageFormat& format, int columns);
// Characters per line: the column width over 0.6 × the body size, rounded
// down (a quotient within 1e-9 of a whole number counts as that number),
// at least 1.
int chartSheetColumns(const PrintPageFormat& format, double bodySize, int columns = 1);
// 0.6 × the body size.
double chartSheetBandGap(double bodySize);
double chartSheetItemsHeight(const std::vector<ChartSheetItem>& rows, double bodySize);
// Whether no row is wider than `characters`: pairs by their longer line,
// comments by their length, grids by their cell raster's width; blanks,
// tabs and labels count as 0.
bool chartSheetRowsFit(const std::vector<ChartSheetItem>& rows, int characters);
// The first of 12, 11 and 10 that passes `test`, else 9.
double chartSheetNoWrapSize(const std::function<bool(double bodySize)>& test);

// The rows spread over pages of the given heights: a page ends after the
// last row that allows a break before the overflow (or at the overflow when
// none does), a row taller than a page gets a page alone, blanks at the top
// of later pages are dropped. At least one page.
std::vector<std::vector<ChartSheetItem>> paginateChartSheet(const std::vector<ChartSheetItem>& rows, double bodySize,
                                                            double firstPageHeight, double laterPageHeight);

// How much work a layout did, for benchmarks: the wrapping passes (at most
// six per one-column try) and the most column fills of one band.
struct ChartSheetLayoutWork {
  int wraps = 0;
  ColumnFlowWork flow;
};

// Lays out unwrapped rows. `bodySize` none (or not finite) is automatic: in
// one column the largest of 12..9 that fits one page, else 10 or 9,
// whichever needs fewer pages; in two columns the largest size at which no
// row wraps in a column. A requested size is clamped to 9..20. `columns` 0
// picks two only when that saves a page. `footerReserve` keeps the footer
// free on the first page too. `work`, when given, is raised by this
// layout's counts.
ChartSheetLayout layoutChartSheet(const std::vector<ChartSheetItem>& rows, const PrintPageFormat& format,
                                  const TitleBandHeight& titleBand, std::optional<double> bodySize = std::nullopt,
                                  int columns = 1, bool textPreserving = false, bool footerReserve = false,
                                  ChartSheetLayoutWork* work = nullptr);

}  // namespace qv
