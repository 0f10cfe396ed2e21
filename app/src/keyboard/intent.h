#pragma once

#include <string_view>

namespace qv {

// What a key binding asks for. The layer that holds the action decides what
// it does, so one binding map serves screens and dialogs alike. Intents are
// compared by name; `name` must have static storage (a string literal).
struct Intent {
  std::string_view name;

  friend constexpr bool operator==(Intent a, Intent b) = default;
};

// The intents of the shortcut layers.
inline constexpr Intent ConfirmIntent{"ConfirmIntent"};                    // confirm, save and close
inline constexpr Intent CancelIntent{"CancelIntent"};                      // cancel or go back
inline constexpr Intent UndoDeleteIntent{"UndoDeleteIntent"};              // undo the last delete
inline constexpr Intent FocusSearchIntent{"FocusSearchIntent"};            // focus the screen's search field
inline constexpr Intent ShowMenuIntent{"ShowMenuIntent"};                  // open or close the global menu
inline constexpr Intent ShowShortcutHelpIntent{"ShowShortcutHelpIntent"};  // show the shortcut help
inline constexpr Intent ToggleFullScreenIntent{"ToggleFullScreenIntent"};  // toggle full screen
// Runs the callback its binding carries (ShortcutEntry::callback,
// ShortcutMap::Binding::callback). The nearest enabled action for it
// (CallbackIntentAction) only says whether such keys may run there; the layer runs the callback in its
// place, inside the same catch as every action.
inline constexpr Intent CallbackIntent{"CallbackIntent"};

}  // namespace qv
