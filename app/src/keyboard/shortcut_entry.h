#pragma once

#include "keyboard/intent.h"
#include "keyboard/key_activator.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

// One shortcut row: the keys that raise an intent and what the help shows
// for them. An immutable value.
struct ShortcutEntry {
  // The combinations that raise `intent`; empty for rows that only
  // document keys handled elsewhere.
  std::vector<KeyActivator> activators;
  // The keys as the user reads them, e.g. "Ctrl+F or /".
  QString keysLabel;
  // What the shortcut does, shown beside the keys.
  QString description;
  // What the activators raise; none makes a help-only row that binds nothing.
  std::optional<Intent> intent;
  // What the keys run when `intent` is CallbackIntent; bound with it.
  std::function<void()> callback;
  // The row describes a pointer gesture (the help shows plain text).
  bool gesture = false;
  // Title of the help section; none means the list's default section.
  std::optional<QString> helpSection;
  // Bound but not listed in the help.
  bool hidden = false;
  // The help lists the row only when this is empty or answers true; binding
  // ignores it.
  std::function<bool()> enabledWhen;
  // Screens whose help leaves this universal row out; binding ignores it.
  QStringList excludedScreens;
};

}  // namespace qv
