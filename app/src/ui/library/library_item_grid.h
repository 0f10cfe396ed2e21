#pragma once

// The grid body of a library screen over the items its last layout shows:
// the item's identity, opening and deleting the item at an index (an index
// outside the items does nothing), the three item forms from one builder,
// and the grid already shown given the new inputs instead of a new one.
//
// Thread: the UI thread.

#include "ui/library/library_tile_grid.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

template <typename Item>
struct LibraryItemGridActions {
  std::function<QString(const Item&)> id;
  std::function<void(const Item&)> open;
  // Empty: the grid offers no delete.
  std::function<void(const Item&)> remove{};
  // The item at `index`: a tile of `tileWidth`, else a compact or a list row.
  std::function<QWidget*(int index, bool highlighted, std::optional<qreal> tileWidth, bool compact)> build;
  // In place of `build` when given: also handed the view the grid shows for
  // the item now (null for none), which it may return to keep.
  std::function<QWidget*(QWidget* existing, int index, bool highlighted, std::optional<qreal> tileWidth, bool compact)>
      buildOver{};
};

// `items` must outlive the grid's use of them (the screen's member, filled
// again before each layout). The grid's count, identity, open, delete and
// builders come from here; the rest of `grid` is kept.
template <typename Item>
QWidget* libraryItemGrid(LibraryTileGridInputs grid, const std::vector<Item>& items,
                         LibraryItemGridActions<Item> actions, QWidget* existing, const QString& objectName) {
  const std::vector<Item>* shown = &items;
  const auto at = [shown](int index) -> const Item* {
    return index >= 0 && index < static_cast<int>(shown->size()) ? &(*shown)[static_cast<size_t>(index)] : nullptr;
  };
  grid.itemCount = static_cast<int>(items.size());
  grid.identity = [at, id = actions.id](int index) -> std::optional<ListItemId> {
    if (const Item* item = at(index)) return ListItemId(id(*item));
    return std::nullopt;
  };
  grid.onOpen = [at, open = actions.open](int index) {
    if (const Item* item = at(index)) open(*item);
  };
  if (actions.remove) {
    grid.onDelete = [at, remove = actions.remove](int index) {
      if (const Item* item = at(index)) remove(*item);
    };
  }
  auto build = actions.buildOver;
  if (!build) {
    build = [plain = actions.build](QWidget*, int index, bool highlighted, std::optional<qreal> tileWidth,
                                    bool compact) { return plain(index, highlighted, tileWidth, compact); };
  }
  grid.tileBuilder = [build](QWidget* existing, int index, bool highlighted, qreal width) {
    return build(existing, index, highlighted, width, false);
  };
  grid.listRowBuilder = [build](QWidget* existing, int index, bool highlighted) {
    return build(existing, index, highlighted, std::nullopt, false);
  };
  grid.compactRowBuilder = [build](QWidget* existing, int index, bool highlighted) {
    return build(existing, index, highlighted, std::nullopt, true);
  };
  if (auto* reused = qobject_cast<LibraryTileGrid*>(existing)) {
    reused->setInputs(std::move(grid));
    return reused;
  }
  auto* built = new LibraryTileGrid(std::move(grid));
  built->setObjectName(objectName);
  return built;
}

}  // namespace qv
