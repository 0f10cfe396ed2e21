#pragma once

#include "keyboard/shortcut_entry.h"
#include "keyboard/shortcut_map.h"

#include <QString>
#include <functional>
#include <vector>

class QObject;

namespace qv {

// The process-wide registry of shortcut rows: the sixteen universal rows and
// the rows each live screen registered under its screen name ("Songs",
// "Chart View", ...). It turns rows into binding maps in which a screen row
// takes over a universal row on the same key combination. Nothing here
// throws. UI thread only; no locks.
class AppShortcutRegistry {
 public:
  AppShortcutRegistry() = delete;

  // Stores `entries` under `screenName` for `owner` (the registering
  // screen), replacing any earlier registration of the name, whoever owned
  // it. Screens call it when they start and again when their rows change.
  static void registerScreen(const QString& screenName, std::vector<ShortcutEntry> entries, const QObject* owner);
  // Removes the registration of `screenName` only when `owner` registered
  // it, so a screen disposed after a newer instance registered leaves the
  // newer rows alone.
  static void unregisterScreen(const QString& screenName, const QObject* owner);
  // The rows registered under `screenName`; empty when none.
  static std::vector<ShortcutEntry> forScreen(const QString& screenName);

  // The sixteen universal rows, built anew on every call.
  static std::vector<ShortcutEntry> universal();
  // The binding map of universal().
  static ShortcutMap universalShortcutMap();
  // The binding map of universal() followed by forScreen(screenName).
  static ShortcutMap shortcutMapFor(const QString& screenName);

  // Forgets every registration (tests).
  static void resetForTesting();

 private:
  // Binds each activator of each row that has an intent, in order; a later
  // row on the same combination wins. Help-only fields play no part.
  static ShortcutMap bindingMap(const std::vector<ShortcutEntry>& entries);
};

// The help rows of list multi-selection, in section "Select", without
// activators or intents, each listed only while `enabledWhen` answers true.
std::vector<ShortcutEntry> multiSelectShortcutEntries(std::function<bool()> enabledWhen);

}  // namespace qv
