/*
 * Holds one table from screen name to shortcut rows and turns rows into key bindings. Universal
 * rows are built anew on each call and come first; the rows of the named screen are appended, and
 * bindingMap feeds them in that order to ShortcutMap::bind, which replaces the intent of a
 * combination it already holds. That order is what lets a screen take over a universal key. Rows
 * without an intent serve only as help text and bind nothing.
 */
#include "keyboard/shortcut_registry.h"

#include "core/process_state.h"
#include "keyboard/key_texts.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// The owner is an identity tag: it is compared in unregisterScreen and never dereferenced.
struct ScreenRegistration {
  std::vector<ShortcutEntry> entries;
  const QObject* owner = nullptr;
};

// A function-local static is built on first use, so a call made during static initialization still
// finds a constructed table.
QHash<QString, ScreenRegistration>& screens() {
  static QHash<QString, ScreenRegistration> map;
  return map;
}

KeyActivator key(Qt::Key k) { return KeyActivator{.key = k}; }

// Without an intent the result is a help-only row, which bindingMap skips whatever its activators.
ShortcutEntry row(QString description, QString keysLabel, std::vector<KeyActivator> activators = {},
                  std::optional<Intent> intent = std::nullopt) {
  ShortcutEntry e;
  e.activators = std::move(activators);
  e.keysLabel = std::move(keysLabel);
  e.description = std::move(description);
  e.intent = intent;
  return e;
}

ShortcutEntry playbackRow(QString description, QString keysLabel) {
  ShortcutEntry e = row(std::move(description), std::move(keysLabel));
  e.helpSection = u"Playback"_s;
  return e;
}

// Takes the keys before the description, the reverse of row(); both are QString, so swapped
// arguments still compile.
ShortcutEntry selectRow(QString keysLabel, QString description, const std::function<bool()>& enabledWhen) {
  ShortcutEntry e = row(std::move(description), std::move(keysLabel));
  e.helpSection = u"Select"_s;
  e.enabledWhen = enabledWhen;
  return e;
}

}  // namespace

void AppShortcutRegistry::registerScreen(const QString& screenName, std::vector<ShortcutEntry> entries,
                                         const QObject* owner) {
  // insert() overwrites the rows and the owner together, so the previous owner's later
  // unregisterScreen no longer matches.
  screens().insert(screenName, ScreenRegistration{std::move(entries), owner});
}

void AppShortcutRegistry::unregisterScreen(const QString& screenName, const QObject* owner) {
  auto it = screens().find(screenName);
  // If A and then B register "Songs", the entry's owner is B: A's call finds B there and erases
  // nothing, while B's call removes the entry.
  if (it != screens().end() && it->owner == owner) screens().erase(it);
}

std::vector<ShortcutEntry> AppShortcutRegistry::forScreen(const QString& screenName) {
  const auto it = screens().constFind(screenName);
  return it == screens().cend() ? std::vector<ShortcutEntry>{} : it->entries;
}

std::vector<ShortcutEntry> AppShortcutRegistry::universal() {
  ShortcutEntry focusSearch = row(u"Focus search"_s, primaryCombo(u"F"_s) + u" or /"_s,
                                  {primaryActivator(Qt::Key_F), key(Qt::Key_Slash)}, FocusSearchIntent);
  // bindingMap does not read excludedScreens, so both search keys are bound in the maps of these
  // screens too.
  focusSearch.excludedScreens = {u"Edit Song"_s, u"Chart View"_s};
  return {
      row(u"Move selection in lists; scroll charts"_s, u"Arrows, Home / End, PgUp / PgDn"_s),
      row(u"Default action of the focused element"_s, u"Enter"_s),
      row(u"OK / save and close"_s, primaryCombo(u"Enter"_s), {primaryActivator(Qt::Key_Return)}, ConfirmIntent),
      row(u"Cancel / go back"_s, u"Esc"_s, {key(Qt::Key_Escape)}, CancelIntent),
      row(u"Undo the last delete, while its toast is showing"_s, primaryCombo(u"Z"_s), {primaryActivator(Qt::Key_Z)},
          UndoDeleteIntent),
      std::move(focusSearch),
      row(u"Switch between Songs and Setlists"_s, u"Ctrl+Tab"_s),
      row(u"Open the menu"_s, u"F2 or `"_s, {key(Qt::Key_F2), key(Qt::Key_QuoteLeft)}, ShowMenuIntent),
      row(u"Keyboard help for the current screen"_s, u"F1"_s,
          {key(Qt::Key_F1), KeyActivator{.key = Qt::Key_Slash, .shift = true}, primaryActivator(Qt::Key_Slash)},
          ShowShortcutHelpIntent),
      playbackRow(u"Play/pause the loaded track, from any screen"_s, u"Ctrl+Space"_s),
      playbackRow(u"Stop the loaded track and close the player"_s, u"Ctrl+Shift+Space"_s),
      playbackRow(u"Seek the reference track back / forward 5s"_s,
                  primaryCombo(u"Left"_s) + u" / "_s + primaryCombo(u"Right"_s)),
      playbackRow(u"Restart the reference track from the beginning"_s, primaryCombo(u"Shift+Left"_s)),
      playbackRow(u"Cycle the docked video size (small/medium/large), while a YouTube video is docked"_s, u"V"_s),
      playbackRow(u"Show/hide the docked video, while a YouTube video is docked"_s, u"Shift+V"_s),
      playbackRow(u"Watch the docked video on YouTube itself (full player), pausing the dock"_s, u"W"_s),
  };
}

ShortcutMap AppShortcutRegistry::universalShortcutMap() { return bindingMap(universal()); }

ShortcutMap AppShortcutRegistry::shortcutMapFor(const QString& screenName) {
  std::vector<ShortcutEntry> rows = universal();
  const auto it = screens().constFind(screenName);
  // With the universal Esc bound to CancelIntent, a screen row on Esc swaps in its own intent and
  // callback at the same position; the activator bound first stays, and with it its repeat flag.
  if (it != screens().cend()) rows.insert(rows.end(), it->entries.begin(), it->entries.end());
  return bindingMap(rows);
}

void AppShortcutRegistry::resetForTesting() { screens().clear(); }

// Put back after every test (core/process_state.h).
const ProcessStateReset kShortcutRegistryReset(&AppShortcutRegistry::resetForTesting);

ShortcutMap AppShortcutRegistry::bindingMap(const std::vector<ShortcutEntry>& entries) {
  ShortcutMap map;
  for (const auto& entry : entries) {
    if (!entry.intent) continue;
    // Each activator becomes a binding of its own: the F1 row gives three, all with
    // ShowShortcutHelpIntent.
    for (const auto& activator : entry.activators) map.bind(activator, *entry.intent, entry.callback);
  }
  return map;
}

std::vector<ShortcutEntry> multiSelectShortcutEntries(std::function<bool()> enabledWhen) {
  return {
      selectRow(u"Shift+Arrows, Shift+Home / End"_s, u"Select a range (like File Explorer)"_s, enabledWhen),
      selectRow(primaryCombo(u"A"_s), u"Select all (every row the filter shows)"_s, enabledWhen),
      selectRow(primaryCombo(u"Click"_s), u"Toggle row"_s, enabledWhen),
      selectRow(u"Shift+Click"_s, u"Select range from the highlight"_s, enabledWhen),
  };
}

}  // namespace qv
