#pragma once

// The library browser's rows of the global menu: the "Art size" stepper
// and the two commands of a multi-selection.
//
// Thread: the UI thread.

#include "menu/commands.h"
#include "menu/global_menu_controller.h"

#include <functional>
#include <optional>
#include <vector>

namespace qv {

class LibraryArtSizeController;
class ListMultiSelection;

// "Art size" with the label of the current step (the value when explicit,
// else the default for the width) and its "Smaller art" ("-") and "Bigger
// art" ("+") steps, each disabled at its end. `width` is asked at each
// use; the controller must outlive the row.
GlobalMenuItem libraryArtSizeMenuItem(LibraryArtSizeController* controller, std::function<qreal()> width,
                                      std::optional<MenuSection> section);

// "selection.selectAll" (Ctrl+A, while the list has items) and
// "selection.clear" (Esc, while something is selected), both shown in the
// menu with no activators of their own: the list and the screen take
// their keys.
std::vector<Command> multiSelectionCommands(std::function<int()> itemCount, std::function<void()> selectAll,
                                            MenuSection section, ListMultiSelection* selection);

}  // namespace qv
