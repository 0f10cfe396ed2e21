#pragma once

// The rows of the global menu and the sections they stand in.
//
// Thread: the UI thread.

#include "keyboard/key_activator.h"
#include "ui/widgets/view_assets.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

// The menu's sections, compared only for equality; the items of `app` are
// the tiles of the menu's footer.
enum class MenuSection { account, annotate, app, change, look, make, playback, share, view };

// One row or tile of the global menu. An immutable value.
struct GlobalMenuItem {
  // Drawn as a tile beside the neighbouring compact items of its section.
  bool compact = false;
  // Drawn in the error colour.
  bool destructive = false;
  QString label;
  // While the menu is open these keys select the item; empty when none.
  std::vector<KeyActivator> activators;
  std::optional<ViewIcon> icon;
  std::optional<QString> keysLabel;
  std::function<void()> onSelected;
  std::optional<MenuSection> section;
};

}  // namespace qv
