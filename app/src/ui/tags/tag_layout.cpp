/*
 * Works out from measured widths which tags a list row or a tile can show. For a row, planRowTags
 * takes its label count from rowTagsNamesFor, which tries counts through rowTagsWidth, then places
 * the items left to right. For a tile, planTileTags sets the dots and gaps aside, has
 * shareTileTagWidths divide the rest and names the tags whose share is large enough.
 */
#include "ui/tags/tag_layout.h"

#include <algorithm>

namespace qv {
namespace {

constexpr int kNeutralTagColor = 9;
constexpr qreal kTileNameGap = 4;

bool tagHasDot(const QList<int>& colors, qsizetype i) { return tagColorAt(colors, i) != kNeutralTagColor; }

qreal rowLabelWidth(const QList<qreal>& nameWidths, const QList<int>& colors, qsizetype i) {
  return nameWidths[i] + kRowTagLabelExtra + (tagHasDot(colors, i) ? kRowTagLabelDotExtra : 0);
}

}  // namespace

int tagColorAt(const QList<int>& colors, qsizetype i) { return i < colors.size() ? colors[i] : kNeutralTagColor; }

qreal rowTagsWidth(const QList<qreal>& nameWidths, const QList<int>& colors, int labels) {
  qreal total = 0;
  bool any = false;
  for (qsizetype i = 0; i < nameWidths.size(); ++i) {
    const qreal w = i < labels ? rowLabelWidth(nameWidths, colors, i) : (tagHasDot(colors, i) ? kTagDotSize : 0);
    // A tag that draws nothing must not bring a gap with it either.
    if (w == 0) continue;
    total += w + (any ? kTagItemGap : 0);
    any = true;
  }
  return total;
}

int rowTagsNamesFor(const QList<qreal>& nameWidths, const QList<int>& colors, qreal maxWidth) {
  // Zero labels is the fallback and is not measured, so the dots alone may still be too wide;
  // planRowTags cuts them off.
  for (int k = static_cast<int>(nameWidths.size()); k > 0; --k) {
    if (rowTagsWidth(nameWidths, colors, k) <= maxWidth) return k;
  }
  return 0;
}

RowTagsPlan planRowTags(const QList<qreal>& nameWidths, const QList<int>& colors, qreal maxWidth) {
  RowTagsPlan plan;
  plan.names = rowTagsNamesFor(nameWidths, colors, maxWidth);
  qreal remaining = maxWidth;
  qreal x = 0;
  for (qsizetype i = 0; i < nameWidths.size(); ++i) {
    const bool label = i < plan.names;
    if (!label && !tagHasDot(colors, i)) continue;
    const qreal own = label ? rowLabelWidth(nameWidths, colors, i) : kTagDotSize;
    const qreal gap = plan.items.isEmpty() ? 0 : kTagItemGap;
    // With 20 free and three dots, the first takes 8, the second 4 + 8, and the third finds 0
    // left.
    if (own + gap > remaining) break;
    x += gap;
    plan.items.append({i, label, own, x});
    x += own;
    remaining -= own + gap;
  }
  return plan;
}

QList<qreal> shareTileTagWidths(const QList<qreal>& widths, qreal free) {
  // -1 marks a tag not yet served. Widths 10, 50 and 60 with 100 free: the share is 33.3, so the
  // first gets 14; then 86 / 2 = 43 serves neither of the others, and both get 43.
  QList<qreal> shares(widths.size(), -1);
  qsizetype open = widths.size();
  while (open > 0) {
    const qreal share = free / static_cast<qreal>(open);
    bool served = false;
    for (qsizetype i = 0; i < widths.size(); ++i) {
      if (shares[i] >= 0 || widths[i] + kTileNameGap > share) continue;
      shares[i] = widths[i] + kTileNameGap;
      free -= shares[i];
      --open;
      served = true;
    }
    if (!served) {
      for (qreal& s : shares) {
        if (s < 0) s = share;
      }
      break;
    }
  }
  return shares;
}

TileTagsPlan planTileTags(const QList<qreal>& widths, qreal mmmWidth, qreal available) {
  TileTagsPlan plan;
  const auto n = static_cast<qreal>(widths.size());
  // Without tags the formula below would give a base of -4.
  if (widths.isEmpty()) return plan;
  plan.base = kTagDotSize * n + kTagItemGap * (n - 1);
  plan.allocations = shareTileTagWidths(widths, std::max<qreal>(0, available - plan.base));
  plan.named.reserve(widths.size());
  for (qsizetype i = 0; i < widths.size(); ++i) {
    plan.named.append(plan.allocations[i] >= std::min(widths[i], mmmWidth) + kTileNameGap);
  }
  return plan;
}

}  // namespace qv
