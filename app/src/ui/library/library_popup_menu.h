#pragma once

// The pop-up action menu of a library item: a column of rows (label, keys
// at the end, a disabled row dimmed) on a raised surface, opened at a point
// of the screen. A click on an enabled row, or Enter on the focused one,
// closes the menu and then runs the row's choice; Up and Down move between
// enabled rows; Esc or a press outside closes it without a choice.
//
// Thread: the UI thread.

#include <QPoint>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace qv {

// One row of an action menu.
struct LibraryMenuEntry {
  QString label;
  QString keysLabel{};
  qreal height = 48;
  std::function<void()> onChosen{};
  bool enabled = true;
};

// Opens the menu of `entries` over `context`'s window with its top-left
// corner at `global` (moved left or up to stay inside the window). `onClosed`
// runs once when it closes, before a chosen row runs. Returns the menu's
// surface ("library-popup-menu"); null without entries.
QWidget* showLibraryPopupMenu(QWidget* context, QPoint global, std::vector<LibraryMenuEntry> entries,
                              std::function<void()> onClosed = {});

}  // namespace qv
