#pragma once

// Routing of the list keys from a search field above a navigator's list,
// and the selection keys of pickers that select several items.
//
// Thread: the UI thread.

#include <QList>
#include <functional>
#include <optional>

class QKeyEvent;

namespace qv {

class KeyboardListNavigatorState;

struct SearchListKeys {
  // Whether the screen takes keys now.
  std::function<bool()> isActive;
  // The list's navigator, or null while the list is not built.
  std::function<KeyboardListNavigatorState*()> navigatorOf;
  // Whether the search field or its focus group has the focus.
  std::function<bool()> isSearchFocused;
  // The list is laid out in columns: Left and Right move between them.
  bool grid = false;
  // The caller's own first chance at the key.
  std::function<bool(const QKeyEvent&)> onKey;
};

// Forwards the navigation keys from a focused search field to the list
// (moving, or extending with Shift when the list has a multi-selection);
// Home, End, Left and Right stay with a focused text field's caret. True
// when the key was handled. Page keys never extend. Key-downs and repeats
// only.
bool interceptSearchListKeys(const QKeyEvent& event, const SearchListKeys& routing);

template <class T>
struct MultiSelectPickerKeys {
  std::optional<int> highlightedIndex;
  bool listHasFocus = false;
  bool searchHasFocus = false;
  std::function<void()> onConfirm;
  std::function<void(const QList<T>& visible)> onSelectAll;
  std::function<void(std::optional<int> index, const QList<T>& visible)> onToggle;
  QList<T> visibleItems;
  // Plain Enter confirms when something is selected.
  bool enterCommits = false;
  bool hasSelection = false;
};

namespace search_list_detail {
enum class PickerKey { selectAll, confirm, toggle, none };
// What a picker key does for these focus and selection facts.
PickerKey pickerKeyOf(const QKeyEvent& event, bool listHasFocus, bool searchHasFocus, bool enterCommits,
                      bool hasSelection);
void guarded(const char* what, const std::function<void()>& work);
}  // namespace search_list_detail

// The selection keys of a multi-select picker, on key-down only: Ctrl+A
// selects the visible items, Ctrl+Enter confirms from anywhere, Enter
// confirms with enterCommits and a selection (focus in the field or the
// list), else toggles from the field; Space toggles in the list and is
// typed in the field. True when handled.
template <class T>
bool multiSelectPickerKeys(const QKeyEvent& event, const MultiSelectPickerKeys<T>& keys) {
  using search_list_detail::PickerKey;
  switch (search_list_detail::pickerKeyOf(event, keys.listHasFocus, keys.searchHasFocus, keys.enterCommits,
                                          keys.hasSelection)) {
    case PickerKey::selectAll:
      search_list_detail::guarded("onSelectAll", [&] {
        if (keys.onSelectAll) keys.onSelectAll(keys.visibleItems);
      });
      return true;
    case PickerKey::confirm:
      search_list_detail::guarded("onConfirm", [&] {
        if (keys.onConfirm) keys.onConfirm();
      });
      return true;
    case PickerKey::toggle:
      search_list_detail::guarded("onToggle", [&] {
        if (keys.onToggle) keys.onToggle(keys.highlightedIndex, keys.visibleItems);
      });
      return true;
    case PickerKey::none: return false;
  }
  return false;
}

}  // namespace qv
