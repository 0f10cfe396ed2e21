#pragma once

// The action menu of one song (or trash item): the library's pop-up menu
// at a global point (arrow keys, Enter, Esc, a press outside), which hands
// the focus back to where it was when it closes, so that the keys go on
// to the list with the item that opened it.
//
// Thread: the UI thread.

#include "ui/library/library_popup_menu.h"

#include <QPoint>
#include <vector>

class QWidget;

namespace qv {

// The menu's surface ("library-popup-menu"), or null for no entries.
QWidget* showSongActionMenu(QWidget* owner, std::vector<LibraryMenuEntry> entries, QPoint global);

}  // namespace qv
