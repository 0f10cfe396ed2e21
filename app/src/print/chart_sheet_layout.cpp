/*
 * Chooses a body size for a chart and spreads its rows over pages. layoutChartSheet bundles the
 * arguments into a Request and runs the one-column try, the two-column try, or both. Each try
 * turns a size into characters per line, wraps the rows to that width, and only then measures
 * heights, because wrapping changes the number of rows. One column is paged by paginateChartSheet
 * and two columns by flowChartColumns, with the title band taken off the first page.
 */
#include "print/chart_sheet_layout.h"

#include "chordpro/chart_geometry.h"
#include "print/chart_sheet_wrap.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Absorbs floating-point error, so a sum or quotient that should land exactly on a limit is not
// pushed past it.
constexpr double kTolerance = 1e-9;
constexpr double kGridCharacterFontSize = 5.0 / 3;  // one character is 0.6 of it

qsizetype rowCharacters(const ChartSheetItem& row) {
  switch (row.kind) {
    case ChartSheetKind::pair: return std::max(row.chords ? row.chords->size() : 0, row.text.size());
    case ChartSheetKind::comment: return row.text.size();
    case ChartSheetKind::grid: {
      const GridLayout layout(
          *row.grid, [&row](const GridToken& token) { return double(row.gridText(token).size()); },
          kGridCharacterFontSize);
      // At this font size a character is 1 wide, so the width is a character count. A part of a
      // character needs a whole one: 12.2 gives 13, while 12.0000000001 still gives 12.
      return qsizetype(std::ceil(layout.width - kTolerance));
    }
    case ChartSheetKind::blank:
    case ChartSheetKind::tab:
    case ChartSheetKind::label: break;
  }
  return 0;
}

ChartSheetLayout singlePage(double bodySize, std::vector<ChartSheetItem> rows) {
  ChartSheetLayout layout;
  layout.bodySize = bodySize;
  layout.pages.push_back(std::move(rows));
  return layout;
}

// The footer is reserved on every page here, whatever the request's own reserve. With a body
// height of 700 and a band of 50, the first page holds 633.64 points of rows and later ones
// 683.64.
ChartSheetLayout paginated(double bodySize, const std::vector<ChartSheetItem>& rows, double bodyHeight, double band) {
  ChartSheetLayout layout;
  layout.bodySize = bodySize;
  layout.pages =
      paginateChartSheet(rows, bodySize, bodyHeight - band - kChartSheetSafetyMargin - kChartSheetFooterReserve,
                         bodyHeight - kChartSheetFooterReserve - kChartSheetSafetyMargin);
  return layout;
}

// The arguments every try of a layout shares.
struct Request {
  // The struct mostly holds references, so it must not outlive the layoutChartSheet call that
  // fills it. Counting wraps from a const method works because work is a reference.
  const std::vector<ChartSheetItem>& rows;
  const PrintPageFormat& format;
  const TitleBandHeight& titleBand;
  std::optional<double> bodySize;
  bool textPreserving;
  double reserve;
  ChartSheetLayoutWork& work;

  std::vector<ChartSheetItem> wrap(int width, std::optional<int> spanWidth = std::nullopt) const {
    ++work.wraps;
    return wrapChartSheetRows(rows, width, textPreserving, spanWidth);
  }
};

// The one-page test leaves out the footer unless the request reserves it, as a single page has
// none. A requested size is kept even when the rows overflow; only the automatic size shrinks.
ChartSheetLayout oneColumn(const Request& request) {
  const auto& [rows, format, titleBand, bodySize, textPreserving, reserve, work] = request;
  const double height = format.bodyHeight();
  const auto fitsOnePage = [&](double s, const std::vector<ChartSheetItem>& wrapped) {
    return chartSheetItemsHeight(wrapped, s) <= height - titleBand(s) - kChartSheetSafetyMargin - reserve + kTolerance;
  };
  if (bodySize) {
    const double s = std::clamp(*bodySize, 9.0, 20.0);
    auto wrapped = request.wrap(chartSheetColumns(format, s));
    if (fitsOnePage(s, wrapped)) return singlePage(s, std::move(wrapped));
    return paginated(s, wrapped, height, titleBand(s));
  }
  for (const double s : {12.0, 11.0, 10.0, 9.0}) {
    auto wrapped = request.wrap(chartSheetColumns(format, s));
    if (fitsOnePage(s, wrapped)) return singlePage(s, std::move(wrapped));
  }
  ChartSheetLayout best;
  for (const double s : {10.0, 9.0}) {
    auto layout = paginated(s, request.wrap(chartSheetColumns(format, s)), height, titleBand(s));
    // Size 10 is tried first and 9 must need strictly fewer pages, so 3 pages against 2 picks 9
    // but a tie keeps the larger type.
    if (best.pages.empty() || layout.pages.size() < best.pages.size()) best = std::move(layout);
  }
  return best;
}

ChartSheetLayout twoColumns(const Request& request) {
  const auto& [rows, format, titleBand, bodySize, textPreserving, reserve, work] = request;
  // The automatic size is tested on the unwrapped rows against the width of one column. If even 9
  // is too large, the wrap below splits the rows that are too long.
  const double s = bodySize ? std::clamp(*bodySize, 9.0, 20.0) : chartSheetNoWrapSize([&](double size) {
    return chartSheetRowsFit(rows, chartSheetColumns(format, size, 2));
  });
  // Passes two widths: that of a column, and the full page width for spanning rows.
  const auto wrapped = request.wrap(chartSheetColumns(format, s, 2), chartSheetColumns(format, s));
  const auto entries = chartSheetColumnEntries(wrapped, s);
  const double height = format.bodyHeight();
  const double band = titleBand(s);
  auto pages = flowChartColumns(entries, chartSheetBandGap(s), height - band - kChartSheetSafetyMargin - reserve,
                                height - kChartSheetSafetyMargin, &work.flow);
  // The first flow assumes a single page without a footer. Once it needs a second page, everything
  // flows again with the footer space taken off each page.
  if (pages.size() >= 2) {
    pages = flowChartColumns(entries, chartSheetBandGap(s),
                             height - band - kChartSheetSafetyMargin - kChartSheetFooterReserve,
                             height - kChartSheetFooterReserve - kChartSheetSafetyMargin, &work.flow);
  }
  ChartSheetLayout layout;
  layout.bodySize = s;
  for (const auto& bands : pages) {
    auto& page = layout.pages.emplace_back();
    for (const auto& b : bands) {
      // Left before right, band by band, which keeps the flat page in reading order. The bands
      // themselves are moved into the layout only after this loop has read them.
      page.insert(page.end(), b.left.begin(), b.left.end());
      page.insert(page.end(), b.right.begin(), b.right.end());
    }
  }
  layout.bands = std::move(pages);
  return layout;
}

}  // namespace

double chartSheetColumnWidth(const PrintPageFormat& format, int columns) {
  const double width = format.contentWidth();
  return columns > 1 ? std::max(0.0, (width - kChartSheetColumnGutter) / 2) : width;
}

int chartSheetColumns(const PrintPageFormat& format, double bodySize, int columns) {
  // With a content width of 540 and size 10, one column gives 540 / 6 = 90 characters; two give
  // 261 / 6 = 43.5, so 43. A size of 0 makes the quotient infinite or NaN, which must be caught
  // before the cast to int.
  const double quotient = chartSheetColumnWidth(format, columns) / (0.6 * bodySize);
  if (!std::isfinite(quotient)) return 1;
  return std::max(1, int(std::floor(quotient + kTolerance)));
}

double chartSheetBandGap(double bodySize) { return 0.6 * bodySize; }

double chartSheetItemsHeight(const std::vector<ChartSheetItem>& rows, double bodySize) {
  double sum = 0;
  for (const auto& row : rows) sum += row.height(bodySize);
  return sum;
}

bool chartSheetRowsFit(const std::vector<ChartSheetItem>& rows, int characters) {
  return std::all_of(rows.begin(), rows.end(),
                     [characters](const ChartSheetItem& row) { return rowCharacters(row) <= characters; });
}

double chartSheetNoWrapSize(const std::function<bool(double bodySize)>& test) {
  for (const double s : {12.0, 11.0, 10.0}) {
    if (test(s)) return s;
  }
  return 9;
}

std::vector<std::vector<ChartSheetItem>> paginateChartSheet(const std::vector<ChartSheetItem>& rows, double bodySize,
                                                            double firstPageHeight, double laterPageHeight) {
  std::vector<std::vector<ChartSheetItem>> pages;
  size_t i = 0;
  while (i < rows.size()) {
    const bool firstPage = pages.empty();
    if (!firstPage) {
      while (i < rows.size() && rows[i].kind == ChartSheetKind::blank) ++i;
      // Only blanks were left, so no empty last page is added.
      if (i == rows.size()) break;
    }
    const double limit = firstPage ? firstPageHeight : laterPageHeight;
    const size_t start = i;
    double used = 0;
    while (i < rows.size()) {
      const double h = rows[i].height(bodySize);
      // The first row is taken whatever its height; otherwise a row taller than the page would
      // stop the loop from advancing.
      if (i > start && used + h > limit + kTolerance) break;
      used += h;
      ++i;
    }
    // Searches backwards from the last row that fitted. If rows 0 to 4 fit and row 4 forbids a
    // break but row 3 allows one, i becomes 4 and row 4 opens the next page. At least one row
    // stays, so the loop still advances.
    if (i < rows.size()) {
      // End after the nearest row that allows a break; without one, at the overflow.
      for (size_t k = i; k-- > start;) {
        if (rows[k].allowsBreakAfter()) {
          i = k + 1;
          break;
        }
      }
    }
    pages.emplace_back(rows.begin() + qsizetype(start), rows.begin() + qsizetype(i));
  }
  if (pages.empty()) pages.emplace_back();
  return pages;
}

ChartSheetLayout layoutChartSheet(const std::vector<ChartSheetItem>& rows, const PrintPageFormat& format,
                                  const TitleBandHeight& titleBand, std::optional<double> bodySize, int columns,
                                  bool textPreserving, bool footerReserve, ChartSheetLayoutWork* work) {
  if (bodySize && !std::isfinite(*bodySize)) bodySize.reset();
  ChartSheetLayoutWork ignored;
  const Request request{rows,
                        format,
                        titleBand,
                        bodySize,
                        textPreserving,
                        footerReserve ? kChartSheetFooterReserve : 0,
                        work ? *work : ignored};
  if (columns == 0) {
    auto one = oneColumn(request);
    auto two = twoColumns(request);
    // Equal page counts go to one column.
    return two.pages.size() < one.pages.size() ? std::move(two) : std::move(one);
  }
  if (columns >= 2) return twoColumns(request);
  return oneColumn(request);
}

}  // namespace qv
