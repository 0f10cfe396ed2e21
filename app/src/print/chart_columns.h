#pragma once

// The two-column flow: entries of known height placed into pages of
// horizontal bands. A two-column band is filled left first; a spanning band
// runs across the full width. Headings stay with what follows them, a
// section that fits a column moves on whole rather than being split, blanks
// never start a column, and the columns are balanced when a spanning band
// follows. Pure; any thread.

#include "print/chart_sheet_rows.h"

#include <optional>
#include <vector>

namespace qv {

template <class T>
struct ChartColumnEntry {
  T payload;
  double height = 0;
  // A column or page may end right after this entry.
  bool allowsBreakAfter = true;
  // Left out when it would start a column or page.
  bool droppable = false;
  // Placed across both columns.
  bool spans = false;
  // Keep-together level: lower numbers are higher-ranking headings; a
  // heading's block runs to the next heading of its level or above.
  std::optional<int> level = std::nullopt;
};

template <class T>
struct ChartColumnBand {
  std::vector<T> left;
  // Empty for a spanning band.
  std::vector<T> right;
  double height = 0;
  bool spanning = false;
};

// What the flow reads of one entry, without its payload.
struct ColumnFlowItem {
  double height = 0;
  bool allowsBreakAfter = true;
  bool droppable = false;
  bool spans = false;
  std::optional<int> level = std::nullopt;
};

// A band as index ranges into the flowed entries: left [leftBegin, leftEnd),
// right [rightBegin, rightEnd).
struct ColumnFlowBand {
  size_t leftBegin = 0;
  size_t leftEnd = 0;
  size_t rightBegin = 0;
  size_t rightEnd = 0;
  double height = 0;
  bool spanning = false;
};

// How much work a flow did, for benchmarks: the column fills of the
// two-column band that took the most (balancing included; at most 26).
struct ColumnFlowWork {
  int mostFillsInABand = 0;
};

// The flow over heights and flags: pages of bands, at least one page. The
// band gap stands between two bands of a page; the heights are the usable
// heights of the first and of every later page. `work`, when given, is
// raised to this flow's counts.
std::vector<std::vector<ColumnFlowBand>> flowColumnItems(const std::vector<ColumnFlowItem>& items, double bandGap,
                                                         double firstPageHeight, double laterPageHeight,
                                                         ColumnFlowWork* work = nullptr);

// flowColumnItems over `entries`, with each band's ranges given back as
// their payloads.
template <class T>
std::vector<std::vector<ChartColumnBand<T>>> flowChartColumns(const std::vector<ChartColumnEntry<T>>& entries,
                                                              double bandGap, double firstPageHeight,
                                                              double laterPageHeight, ColumnFlowWork* work = nullptr) {
  std::vector<ColumnFlowItem> items;
  items.reserve(entries.size());
  for (const auto& e : entries) items.push_back({e.height, e.allowsBreakAfter, e.droppable, e.spans, e.level});
  const auto take = [&entries](size_t begin, size_t end) {
    std::vector<T> payloads;
    payloads.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) payloads.push_back(entries[i].payload);
    return payloads;
  };
  std::vector<std::vector<ChartColumnBand<T>>> pages;
  for (const auto& bands : flowColumnItems(items, bandGap, firstPageHeight, laterPageHeight, work)) {
    auto& page = pages.emplace_back();
    for (const auto& band : bands) {
      page.push_back(
          {take(band.leftBegin, band.leftEnd), take(band.rightBegin, band.rightEnd), band.height, band.spanning});
    }
  }
  return pages;
}

// The entries of chart rows at `bodySize`: blanks are droppable, spanning
// tab rows span, labels have level 1.
std::vector<ChartColumnEntry<ChartSheetItem>> chartSheetColumnEntries(const std::vector<ChartSheetItem>& rows,
                                                                      double bodySize);

}  // namespace qv
