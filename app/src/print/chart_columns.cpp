/*
 * Splits a list of items into pages of bands, where a band is either one run over the full width
 * or a pair of columns. The constructor works out which items span and how high each section is;
 * run() then hands alternating stretches to flowSpan() and flowColumns(). Both add to bands_ and
 * lower remaining_, and newPage() moves the finished bands to pages_. All placing rests on fill(),
 * which measures one column; balanced() repeats it at lower heights to even out two columns. Bands
 * hold item indexes, so they mean something only beside the same list.
 */
#include "print/chart_columns.h"

#include <algorithm>

namespace qv {

namespace {

// Heights are sums of doubles, so a column filled exactly can come out a hair too high; this slack
// lets it fit.
constexpr double kEpsilon = 1e-7;

struct Fill {
  size_t cut = 0;
  double used = 0;
};

// The left column is [start, leftEnd) and the right one [rightBegin, rightEnd). Items between
// leftEnd and rightBegin are droppable ones left out at the column break; `height` is that of the
// taller column.
struct BothFill {
  size_t leftEnd = 0;
  size_t rightBegin = 0;
  size_t rightEnd = 0;
  double height = 0;
};

// Good for one run() only, which moves the pages out. It keeps a reference to the items, so they
// must outlive it.
class ColumnFlow {
 public:
  ColumnFlow(const std::vector<ColumnFlowItem>& items, double bandGap, double firstPageHeight, double laterPageHeight)
      : items_(items),
        gap_(bandGap),
        later_(laterPageHeight),
        remaining_(firstPageHeight),
        marked_(items.size()),
        blockHeight_(items.size()),
        blockEnd_(items.size()) {
    prepare();
  }

  int mostFillsInABand() const { return mostFills_; }

  std::vector<std::vector<ColumnFlowBand>> run() {
    const size_t n = items_.size();
    for (size_t start = 0; start < n;) {
      size_t end = start;
      while (end < n && marked_[end] == marked_[start]) ++end;
      if (marked_[start]) {
        flowSpan(start, end);
      } else {
        flowColumns(start, end, end < n);
      }
      start = end;
    }
    // Empty input still gives one page without bands, while a page opened just before only
    // droppable items were left is not added.
    if (!bands_.empty() || pages_.empty()) pages_.push_back(std::move(bands_));
    return std::move(pages_);
  }

 private:
  bool hasBlock(size_t i) const { return items_[i].level.has_value(); }

  void prepare() {
    const size_t n = items_.size();
    for (size_t i = 0; i < n; ++i) marked_[i] = items_[i].spans;
    // A label in front of a spanning block, and the blanks between, span
    // with it.
    for (size_t j = 1; j < n; ++j) {
      if (!marked_[j] || marked_[j - 1]) continue;
      // With a line that allows a break, then a label and a blank that do not, then a spanning
      // tab, the blank and the label are marked and the walk stops at the line.
      for (size_t k = j; k-- > 0 && !marked_[k] && !items_[k].allowsBreakAfter;) marked_[k] = true;
    }
    for (size_t j = 0; j < n; ++j) {
      if (!hasBlock(j)) continue;
      const int level = *items_[j].level;
      // A section runs to the next item of the same or a lower level number, or to where the
      // marking changes. With levels 1, none, 2, none, 1, the sections at 0 and 2 both end at 4.
      // Droppable items at the end do not count towards its height.
      size_t end = j + 1;
      while (end < n && marked_[end] == marked_[j] && !(items_[end].level && *items_[end].level <= level)) ++end;
      while (end > j + 1 && items_[end - 1].droppable) --end;
      double height = 0;
      for (size_t k = j; k < end; ++k) height += items_[k].height;
      blockHeight_[j] = height;
      blockEnd_[j] = end;
    }
  }

  double freeHeight() const { return remaining_ - (bands_.empty() ? 0 : gap_); }

  void newPage() {
    pages_.push_back(std::move(bands_));
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    bands_.clear();
    remaining_ = later_;
  }

  size_t skipDroppable(size_t i, size_t end) const {
    while (i < end && items_[i].droppable) ++i;
    return i;
  }

  // Fills one column of height `room`; `fit` is the height up to which a section is worth keeping
  // whole. The first item is placed even when too high, so a non-empty range moves forward and the
  // callers' loops end. For a room of 100 and heights 40, 30 and 50, with a break allowed only
  // after the first, it stops before the third at 70, then goes back to cut 1 with 40 used.
  Fill fill(size_t start, size_t end, double room, double fit) const {
    double sum = 0;
    bool breakTaken = false;
    size_t j = start;
    for (; j < end; ++j) {
      const auto& item = items_[j];
      if (j > start) {
        // A section that fits a column but not the rest of this one is not
        // started here.
        if (breakTaken && hasBlock(j) && blockHeight_[j] <= fit + kEpsilon && sum + blockHeight_[j] > room + kEpsilon)
          break;
        if (sum + item.height > room + kEpsilon) break;
      }
      sum += item.height;
      breakTaken = breakTaken || item.allowsBreakAfter;
    }
    if (j == end) return {end, sum};
    for (size_t k = j; k-- > start;) {
      if (items_[k].allowsBreakAfter) {
        for (size_t back = k + 1; back < j; ++back) sum -= items_[back].height;
        return {k + 1, sum};
      }
    }
    // No item placed allows a break after it, so the column is cut where the room ran out.
    return {j, sum};
  }

  BothFill fillBoth(size_t start, size_t end, double room, double fit) const {
    ++fills_;
    const Fill left = fill(start, end, room, fit);
    const size_t rightBegin = skipDroppable(left.cut, end);
    // A section that will go to the next page whole leaves the right
    // column empty.
    if (rightBegin == end || (hasBlock(rightBegin) && blockHeight_[rightBegin] > room + kEpsilon &&
                              blockHeight_[rightBegin] <= fit + kEpsilon)) {
      return {left.cut, rightBegin, rightBegin, left.used};
    }
    const Fill right = fill(rightBegin, end, room, fit);
    return {left.cut, rightBegin, right.cut, std::max(left.used, right.used)};
  }

  bool legalBreak(size_t start, size_t end, double fit) const {
    bool anyBreak = false;
    for (size_t k = start; k < end; ++k) {
      // Refuses a cut through a section that could have stayed whole in a column of height `fit`.
      if (hasBlock(k) && blockEnd_[k] > end && blockHeight_[k] <= fit + kEpsilon) return false;
      anyBreak = anyBreak || items_[k].allowsBreakAfter;
    }
    // fill() goes back to the last allowed break, so one such item in the range means the cut
    // falls right after one.
    return anyBreak;
  }

  void flowSpan(size_t start, size_t end) {
    for (;;) {
      const size_t i = skipDroppable(start, end);
      if (i == end) return;
      if (!bands_.empty()) {
        double rest = 0;
        for (size_t k = i; k < end; ++k) rest += items_[k].height;
        const double room = freeHeight();
        // Starts a new page when the rest would fit whole on a later page but not here, or when
        // not even the first item fits. Tested only below other bands, since on an empty page it
        // could repeat without end.
        if ((rest > room && rest <= later_) || items_[i].height > room) {
          newPage();
          start = i;
          continue;
        }
      }
      const double room = freeHeight();
      const Fill placed = fill(i, end, room, room);
      bands_.push_back({i, placed.cut, placed.cut, placed.cut, placed.used, true});
      // `room` already has the gap above this band taken off, so the gap is paid for here too.
      remaining_ = room - placed.used;
      if (placed.cut == end) return;
      newPage();
      start = placed.cut;
    }
  }

  void flowColumns(size_t start, size_t end, bool spanFollows) {
    for (;;) {
      const size_t i = skipDroppable(start, end);
      if (i == end) return;
      if (!bands_.empty()) {
        const double room = freeHeight();
        if (items_[i].height > room ||
            (hasBlock(i) && blockHeight_[i] > room + kEpsilon && blockHeight_[i] <= later_ + kEpsilon)) {
          newPage();
          start = i;
          continue;
        }
      }
      const double room = freeHeight();
      // On an empty page only sections that fit its own columns are kept whole; below other bands,
      // so are those that would fit a later page.
      const double fit = bands_.empty() ? room : std::max(room, later_);
      fills_ = 0;
      BothFill placed = fillBoth(i, end, room, fit);
      // Evening out pays only when a spanning run comes next and can move up under the lower band;
      // otherwise the left column is simply filled first.
      if (placed.rightEnd == end && spanFollows) placed = balanced(i, end, fit, placed);
      mostFills_ = std::max(mostFills_, fills_);
      bands_.push_back({i, placed.leftEnd, placed.rightBegin, placed.rightEnd, placed.height, false});
      remaining_ = room - placed.height;
      if (placed.rightEnd == end) return;
      newPage();
      start = placed.rightEnd;
    }
  }

  // The lowest band that still places everything, to within 0.01 points.
  BothFill balanced(size_t start, size_t end, double fit, const BothFill& placed) const {
    const auto acceptable = [&](const BothFill& t, double height) {
      return t.rightEnd == end && t.height <= height + kEpsilon &&
             (t.leftEnd == end || legalBreak(start, t.leftEnd, fit));
    };
    double low = 0;
    double high = placed.height;
    // Halves the range between a height not accepted and one that places everything. Ten rows of
    // 10 with breaks allowed, first all on the left at height 100, settle at 50 with five rows a
    // side, after 14 halvings.
    for (int step = 0; step < 24 && high - low > 0.01; ++step) {
      const double mid = (low + high) / 2;
      if (acceptable(fillBoth(start, end, mid, fit), mid)) {
        high = mid;
      } else {
        low = mid;
      }
    }
    const BothFill t = fillBoth(start, end, high, fit);
    // If no lower height was accepted, `high` is still the first one, whose cut may itself be
    // unacceptable; the first placing then stands.
    return acceptable(t, high) ? t : placed;
  }

  const std::vector<ColumnFlowItem>& items_;
  double gap_;
  double later_;
  double remaining_;
  std::vector<bool> marked_;
  std::vector<double> blockHeight_;
  std::vector<size_t> blockEnd_;
  std::vector<std::vector<ColumnFlowBand>> pages_;
  std::vector<ColumnFlowBand> bands_;
  mutable int fills_ = 0;
  int mostFills_ = 0;
};

}  // namespace

std::vector<std::vector<ColumnFlowBand>> flowColumnItems(const std::vector<ColumnFlowItem>& items, double bandGap,
                                                         double firstPageHeight, double laterPageHeight,
                                                         ColumnFlowWork* work) {
  ColumnFlow flow(items, bandGap, firstPageHeight, laterPageHeight);
  auto pages = flow.run();
  // Keeps the larger of the old and new values, so one `work` can gather the maximum over several
  // calls.
  if (work) work->mostFillsInABand = std::max(work->mostFillsInABand, flow.mostFillsInABand());
  return pages;
}

std::vector<ChartColumnEntry<ChartSheetItem>> chartSheetColumnEntries(const std::vector<ChartSheetItem>& rows,
                                                                      double bodySize) {
  std::vector<ChartColumnEntry<ChartSheetItem>> entries;
  entries.reserve(rows.size());
  for (const auto& row : rows) {
    const bool isLabel = row.kind == ChartSheetKind::label;
    // Labels share level 1 and other rows have none, so by the flow's rule for levels a section
    // ends at the next label.
    entries.push_back({row, row.height(bodySize), row.allowsBreakAfter(), row.kind == ChartSheetKind::blank,
                       row.kind == ChartSheetKind::tab && row.spans, isLabel ? std::optional<int>(1) : std::nullopt});
  }
  return entries;
}

}  // namespace qv
