/*
 * Turns an art-size step and a width into columns and item sizes, without keeping state.
 * libraryGridLayoutFor treats negative targets as row modes and others as wished tile widths; the
 * tiles then stretch to fill their columns, and libraryTileTextBlockHeight adds the text below.
 */
#include "ui/library/library_grid_layout.h"

#include "ui/library/library_art_size.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

qreal tileSlotHeight(TextScaler scaler, qreal size, qreal minimum) {
  return std::max(minimum, size * scaler.factor * 1.3);
}

}  // namespace

qreal libraryTileTextBlockHeight(TextScaler scaler, qreal tileWidth) {
  qreal height = tileSlotHeight(scaler, 13.5, 0) + 11;
  if (tileWidth >= kLibraryTileSubtitleWidth) height += tileSlotHeight(scaler, 10.5, 0);
  if (tileWidth >= kLibraryTileTagRowWidth) height += tileSlotHeight(scaler, 10, 22);
  return height;
}

LibraryGridLayout libraryGridLayoutFor(int step, qreal width, qreal listRowHeight, TextScaler scaler) {
  LibraryGridLayout layout;
  const int target = libraryArtTargetOf(step);
  // Adds one gap because n columns have only n - 1 gaps. At width 800 and target 190, inner is
  // 786, 786 / 200 gives 3 columns, and each tile becomes (800 - 24 - 20) / 3 = 252 wide.
  const qreal inner = width - 2 * kLibraryGridPadding + kLibraryGridGap;
  if (target < 0) {
    layout.mode = target == kLibraryListRowsTarget ? LibraryGridMode::listRows : LibraryGridMode::compactRows;
    layout.columns = std::max(1, static_cast<int>(std::floor(inner / kLibraryListColumnWidth)));
    layout.itemHeight = layout.mode == LibraryGridMode::listRows ? listRowHeight : kLibraryCompactRowPitch;
    layout.rowGap = 0;
    return layout;
  }
  layout.columns = std::max(1, static_cast<int>(std::floor(inner / (target + kLibraryGridGap))));
  // A tiny grid would give a negative tile.
  layout.tileWidth =
      std::max<qreal>(0, (width - 2 * kLibraryGridPadding - (layout.columns - 1) * kLibraryGridGap) / layout.columns);
  layout.itemHeight = layout.tileWidth + libraryTileTextBlockHeight(scaler, layout.tileWidth);
  return layout;
}

}  // namespace qv
