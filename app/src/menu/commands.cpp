/*
 * Turns one Command into a shortcut row or a menu row. Both get a callback from invoker(), which
 * ends in maybeInvoke, so enabledWhen is asked again when the key or row is used, whatever it said
 * when the row was built.
 */
#include "menu/commands.h"

#include "core/errors.h"

using namespace Qt::StringLiterals;

namespace qv {

bool Command::isEnabled() const { return !enabledWhen || enabledWhen(); }

void Command::maybeInvoke(QWidget* context) const {
  if (isEnabled() && action) action(context);
}

namespace {

// maybeInvoke of a copy of `command`, with `context` held weakly: the
// binding or row may outlive the screen that built it.
std::function<void()> invoker(const Command& command, QWidget* context) {
  // Copying the command keeps the callback usable after the list it came from is gone; a destroyed
  // context reaches the action as nullptr.
  return [command, guard = QPointer<QWidget>(context)] { command.maybeInvoke(guard.data()); };
}

}  // namespace

ShortcutEntry Command::toShortcutEntry(QWidget* context) const {
  ShortcutEntry entry;
  entry.activators = activators;
  entry.keysLabel = keysLabel.value_or(QString());
  entry.description = helpText.value_or(label);
  // Every command uses the same intent; the callback is what tells them apart.
  entry.intent = CallbackIntent;
  entry.callback = invoker(*this, context);
  entry.helpSection = helpSection;
  entry.enabledWhen = enabledWhen;
  return entry;
}

GlobalMenuItem Command::toGlobalMenuItem(QWidget* context) const {
  GlobalMenuItem item;
  item.label = menuLabel.value_or(label);
  item.onSelected = invoker(*this, context);
  item.icon = icon;
  item.iconBuilder = iconBuilder;
  item.activators = activators;
  item.keysLabel = keysLabel;
  item.valueText = valueText;
  item.choices = choices;
  item.section = section;
  return item;
}

std::vector<GlobalMenuItem> toMenuItems(const std::vector<Command>& commands, QWidget* context) {
  std::vector<GlobalMenuItem> items;
  for (const Command& command : commands) {
    // Enabled is tested at build time here, so the rows follow a change only when they are built
    // again.
    if (command.showInMenu && command.isEnabled()) items.push_back(command.toGlobalMenuItem(context));
  }
  return items;
}

ShortcutEntryLookup::ShortcutEntryLookup(const std::vector<Command>& commands, QWidget* context) : context_(context) {
  for (const Command& command : commands) commands_.insert(command.id, command);
}

ShortcutEntry ShortcutEntryLookup::operator()(const QString& id) const {
  const auto found = commands_.constFind(id);
  if (found == commands_.cend()) throw StateError(u"missing command: "_s + id);
  return found->toShortcutEntry(context_.data());
}

}  // namespace qv
