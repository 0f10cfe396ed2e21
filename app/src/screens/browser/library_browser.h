#pragma once

// What a hosting screen (the Songs tab, the Setlists tab, Trash) sees of
// the library browser that frames it: the search text, the lyrics-search
// flag, the focus nodes, the key of the list's navigator and the
// multi-selection through which it filters and wires its list.
//
// Thread: the UI thread.

#include "ui/lists/keyboard_list_navigator.h"
#include "ui/search/search_list_picker_dialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace qv {

class FocusNode;
class ListMultiSelection;

// The navigator of `key` while it is shown, else null.
inline KeyboardListNavigatorState* shownNavigator(const ListNavigatorKey* key) {
  KeyboardListNavigatorState* state = key ? key->navigator() : nullptr;
  return state && state->isVisible() ? state : nullptr;
}

class LibraryBrowser {
 public:
  virtual ~LibraryBrowser() = default;

  // The search text trimmed and lower-cased.
  virtual QString query() const = 0;
  virtual bool lyricsSearchOn() const = 0;
  virtual FocusNode* listFocusNode() const = 0;
  virtual FocusNode* emptyStateFocusNode() const = 0;
  virtual ListNavigatorKey* navigatorKey() const = 0;
  virtual ListMultiSelection* selection() const = 0;
  // The browser's own view: the context of its dialogs and toasts.
  virtual QWidget* browserView() const = 0;

  // Focus to the list when it is shown, else to the empty state's action;
  // false when neither is there.
  virtual bool focusListOrEmptyState() = 0;
  // focusListOrEmptyState, else the search field.
  virtual void restoreDefaultFocus() = 0;

  // The item of `items` at the navigator's highlight, while the navigator
  // is shown and the index is inside `items`.
  template <class T>
  std::optional<T> highlighted(const std::vector<T>& items) const {
    const KeyboardListNavigatorState* state = shownNavigator(navigatorKey());
    if (!state) return std::nullopt;
    const int index = state->highlightedIndex();
    if (index < 0 || index >= static_cast<int>(items.size())) return std::nullopt;
    return items[static_cast<size_t>(index)];
  }
};

}  // namespace qv
