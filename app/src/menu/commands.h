#pragma once

// A screen's action described once, so that one description feeds both its
// shortcut rows and its rows of the global menu. A command holds no state:
// whether it may run is asked of `enabledWhen` each time.
//
// Thread: the UI thread.

#include "keyboard/key_activator.h"
#include "keyboard/shortcut_entry.h"
#include "menu/global_menu_controller.h"
#include "ui/persistent_choice_list.h"
#include "ui/widgets/view_assets.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace qv {

// An immutable value.
struct Command {
  // A dotted identifier ("app.settings"), unique within one screen's list.
  QString id;
  // The menu row text; commands that open a dialog end in "...".
  QString label;
  // Runs the command with the screen's build context (nullptr once that
  // context is gone; the action then does what it can without it).
  std::function<void(QWidget* context)> action;
  std::optional<ViewIcon> icon;
  // Draws a custom glyph in place of `icon`.
  MenuIconBuilder iconBuilder;
  // The current value of a setting-like command, at the row's right end.
  std::optional<QString> valueText;
  // When set, selecting the menu row opens these choices instead of running
  // `action`.
  std::optional<ChoiceListConfig> choices;
  // Empty when the command has no key of its own.
  std::vector<KeyActivator> activators;
  // The keys as key caps show them ("F9").
  std::optional<QString> keysLabel;
  // Whether the command becomes a row of the global menu.
  bool showInMenu = false;
  // The row text in the menu; the label when absent.
  std::optional<QString> menuLabel;
  // The description of the command's shortcut entry; the label when absent.
  std::optional<QString> helpText;
  // Absent means always enabled.
  std::function<bool()> enabledWhen;
  std::optional<MenuSection> section;
  // The help section of the command's shortcut entry ("Song").
  std::optional<QString> helpSection;

  // enabledWhen(), true when absent.
  bool isEnabled() const;
  // Runs `action` with `context` when isEnabled() holds now; otherwise
  // nothing. Every key and menu path runs the command through it, so a
  // command disabled after its binding or row was built does nothing. What
  // `action` throws reaches the caller.
  void maybeInvoke(QWidget* context) const;
  // The command's shortcut row: a CallbackIntent whose callback is
  // maybeInvoke with `context` (held weakly), bound even while the command
  // is disabled (the key then does nothing but is still taken);
  // `enabledWhen` only hides it from the help. Never a gesture, never
  // hidden, no excluded screens. Callers convert commands that have a
  // keysLabel; an absent one gives an empty label.
  ShortcutEntry toShortcutEntry(QWidget* context) const;
  // The command's menu row: `menuLabel` else `label`, onSelected =
  // maybeInvoke with `context` (held weakly), the command's glyph, keys,
  // value, choices and section; neither compact nor destructive, and no
  // visibility predicate, key, short label, on state, badge or stepper.
  GlobalMenuItem toGlobalMenuItem(QWidget* context) const;
};

// The menu rows of `commands`, in list order: one per command shown in the
// menu and enabled now (a disabled command gets no row rather than a grey
// one). Empty when none is for the menu.
std::vector<GlobalMenuItem> toMenuItems(const std::vector<Command>& commands, QWidget* context);

// The shortcut rows of one screen's commands, looked up by id so that the
// screen lists its help in an order of its own. A value; holds the context
// weakly.
class ShortcutEntryLookup {
 public:
  // Indexes `commands` in order; a later command with an id already present
  // replaces the earlier one.
  ShortcutEntryLookup(const std::vector<Command>& commands, QWidget* context);

  // toShortcutEntry(context) of the command `id`. Throws StateError
  // "missing command: " + id when the screen built no such command: a
  // programming error of the calling screen.
  ShortcutEntry operator()(const QString& id) const;

 private:
  QPointer<QWidget> context_;
  QHash<QString, Command> commands_;
};

}  // namespace qv
