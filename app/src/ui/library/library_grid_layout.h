#pragma once

// The column and height rules of the library's grid: artwork tiles in as
// many columns as fit, or list rows and compact rows in columns of about
// 390 px, chosen by the art-size step. Pure computation.

#include "ui/metrics/text_width.h"

namespace qv {

enum class LibraryGridMode { tiles, listRows, compactRows };

inline constexpr qreal kLibraryGridPadding = 12;
inline constexpr qreal kLibraryGridGap = 10;
inline constexpr qreal kLibraryListColumnWidth = 390;
inline constexpr qreal kLibraryCompactRowPitch = 32;
// The tile widths from which the tag row and the subtitle row show.
inline constexpr qreal kLibraryTileTagRowWidth = 96;
inline constexpr qreal kLibraryTileMetaWidth = 150;
inline constexpr qreal kLibraryTileSubtitleWidth = 190;

struct LibraryGridLayout {
  LibraryGridMode mode = LibraryGridMode::tiles;
  int columns = 1;
  // 0 in the row modes; never negative.
  qreal tileWidth = 0;
  qreal itemHeight = 0;
  qreal columnGap = kLibraryGridGap;
  qreal rowGap = kLibraryGridGap;
};

// The height of a tile's text block: the title slot and 11, the subtitle
// slot from 190 px, the tag slot (at least 22) from 96 px.
qreal libraryTileTextBlockHeight(TextScaler scaler, qreal tileWidth);

// The layout of `step` at the grid's width; `listRowHeight` is the pitch of
// a list row (libraryListRowHeight).
LibraryGridLayout libraryGridLayoutFor(int step, qreal width, qreal listRowHeight, TextScaler scaler);

}  // namespace qv
