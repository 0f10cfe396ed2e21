#pragma once

// The action menu of one song (or trash item): a column of 48-px entries
// in a pop-up over the window at a global point; choosing an entry closes
// the menu and runs it, a press outside closes it.
//
// Thread: the UI thread.

#include "screens/browser/library_row_menu.h"

#include <QPoint>
#include <vector>

class QWidget;

namespace qv {

// The menu's surface ("song-action-menu"), or null for no entries.
QWidget* showSongActionMenu(QWidget* owner, std::vector<LibraryMenuEntry> entries, QPoint global);

}  // namespace qv
