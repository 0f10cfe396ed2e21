#pragma once

// The arithmetic of the tag views, apart from any widget: which tags of a
// list row show as labels and which as dots, and how a tile's tags share its
// width. Widths are logical pixels; names' widths come measured.
//
// Pure functions; any thread.

#include <QList>

namespace qv {

// What a tag occupies in a row beside its name's width: the label's
// padding (5 + 5) and border (1 + 1), plus the dot and its gap (8 + 4) for a
// coloured tag; a dot alone is 8; items stand 4 apart.
inline constexpr qreal kRowTagLabelExtra = 12;
inline constexpr qreal kRowTagLabelDotExtra = 12;
inline constexpr qreal kTagDotSize = 8;
inline constexpr qreal kTagItemGap = 4;

// The colour of tag `i`: colours[i], or the neutral 9 past the list's end.
int tagColorAt(const QList<int>& colors, qsizetype i);

// The width of a row whose first `labels` tags show as labels and the rest
// as dots; tags without a dot (grey or no colour) after them take nothing.
qreal rowTagsWidth(const QList<qreal>& nameWidths, const QList<int>& colors, int labels);

// The most leading labels whose row fits `maxWidth`; 0 when none does.
int rowTagsNamesFor(const QList<qreal>& nameWidths, const QList<int>& colors, qreal maxWidth);

struct RowTagItem {
  qsizetype tag = 0;
  bool label = false;
  qreal width = 0;  // without the gap before it
  qreal x = 0;
};

// The items a row shows: the first `names` tags as labels, later coloured
// ones as dots, in order, until one does not fit; none after that.
struct RowTagsPlan {
  int names = 0;
  QList<RowTagItem> items;
};
RowTagsPlan planRowTags(const QList<qreal>& nameWidths, const QList<int>& colors, qreal maxWidth);

// A tile's tags: each a dot, and its name when its share of the free width
// holds the shorter of the name and "mmm", plus its gap.
struct TileTagsPlan {
  qreal base = 0;              // dots and gaps
  QList<qreal> allocations{};  // per tag, its dot excluded
  QList<bool> named{};
};

// The free width shared out: each round every tag not yet served whose
// width + 4 is within an equal share gets exactly that; when none is, the
// rest share equally.
QList<qreal> shareTileTagWidths(const QList<qreal>& widths, qreal free);
TileTagsPlan planTileTags(const QList<qreal>& widths, qreal mmmWidth, qreal available);

}  // namespace qv
