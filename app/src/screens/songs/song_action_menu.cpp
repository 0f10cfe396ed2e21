#include "screens/songs/song_action_menu.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace qv {

QWidget* showSongActionMenu(QWidget* owner, std::vector<LibraryMenuEntry> entries, QPoint global) {
  if (!owner || entries.empty()) return nullptr;
  // Closing runs before a chosen row, so a dialog that row opens takes the
  // focus from here.
  QPointer<QWidget> focused(QApplication::focusWidget());
  return showLibraryPopupMenu(owner, global, std::move(entries), [focused] {
    if (focused && focused->isVisible()) focused->setFocus(Qt::PopupFocusReason);
  });
}

}  // namespace qv
