#pragma once

// The pieces of an item's action menu on the library screens, the place
// of a menu opened from the keyboard, and the highlighting of an item the
// screen has just made once its list shows it.
//
// Thread: the UI thread.

#include "screens/browser/library_browser.h"
#include "ui/library/library_popup_menu.h"

#include <QAbstractButton>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace qv {

// "Select" or "Deselect" (Ctrl+Click) for the row of `row`'s selection
// scope; none outside a scope without `onToggle`.
std::optional<LibraryMenuEntry> multiSelectRowMenuItem(QWidget* row, std::optional<bool> checked = std::nullopt,
                                                       std::function<void()> onToggle = {});

// With a highlighted item: opens the menu of `menuButton` while it is
// shown, else runs `fallback`.
void showHighlightedActionsMenu(bool hasHighlighted, QAbstractButton* menuButton, std::function<void()> fallback = {});

// The centre of `context`'s window, in global coordinates.
QPoint keyboardMenuAnchor(const QWidget* context);

// A list screen's wish to highlight an item it has just made, once a list
// it shows holds it.
class LibraryBrowserHost {
 public:
  const std::optional<QString>& pendingItemId() const { return pendingItemId_; }
  void setPendingItemId(std::optional<QString> id) { pendingItemId_ = std::move(id); }

  // Called with every list the screen shows: a found item is highlighted
  // after the frame (while the browser's list is shown); one not found
  // stays pending.
  template <class T>
  void selectPendingItem(const std::vector<T>& items, LibraryBrowser& browser,
                         const std::function<QString(const T&)>& idOf) {
    if (!pendingItemId_) return;
    for (size_t index = 0; index < items.size(); ++index) {
      if (idOf(items[index]) != *pendingItemId_) continue;
      pendingItemId_.reset();
      highlightAfterFrame(browser, static_cast<int>(index));
      return;
    }
  }

 private:
  static void highlightAfterFrame(LibraryBrowser& browser, int index);

  std::optional<QString> pendingItemId_;
};

}  // namespace qv
