/*
 * Offers the settings dialog in three forms: a command, a shortcut entry and a menu row, all on
 * the same key. Each ends in opener(), whose callback starts the dialog as a detached task. The
 * entry and the row can also pass a function to run after the dialog closes; the command passes
 * none.
 */
#include "menu/settings_commands.h"

#include "core/background_task.h"
#include "ui/settings_dialog/settings_dialog.h"

using namespace Qt::StringLiterals;

namespace qv {
namespace {

const KeyActivator kSettingsKey{.key = Qt::Key_F9};

// The parameters are taken by value, so they stay in the coroutine frame while the dialog is open
// and the caller has long returned.
QCoro::Task<> openThenCall(QPointer<QWidget> context, std::shared_ptr<const SettingsRepository> settings,
                           std::function<void()> afterClose) {
  if (!context) co_return;
  QCoro::Task<> showing = showSettingsDialog(context, std::move(settings), SettingsTab::appearance);
  co_await std::move(showing);
  // The context is tested again, as it may have been destroyed during the wait; `afterClose` is
  // then dropped.
  if (context && afterClose) afterClose();
}

// Opens the dialog over `context`, unawaited, and runs `afterClose` once it
// has closed.
std::function<void()> opener(QWidget* context, std::shared_ptr<const SettingsRepository> settings,
                             std::function<void()> afterClose) {
  return [guard = QPointer<QWidget>(context), settings, afterClose] {
    // The callback may be kept longer than the widget, and then does nothing.
    if (!guard) return;
    runDetached(guard, u"Opening the settings"_s, openThenCall(guard, settings, afterClose));
  };
}

}  // namespace

Command standardSettingsCommand(QWidget* context, std::shared_ptr<const SettingsRepository> settings) {
  Command command;
  command.id = u"app.settings"_s;
  command.label = u"Settings"_s;
  // The context the command is run with, else the one it was built with.
  command.action = [built = QPointer<QWidget>(context), settings](QWidget* at) {
    // The opener is built at each run, because the context is known only then. If `at` is null and
    // the original widget is gone, nothing opens.
    opener(at ? at : built.data(), settings, {})();
  };
  command.icon = ViewIcon::settingsOutlined;
  command.activators = {kSettingsKey};
  command.keysLabel = u"F9"_s;
  command.showInMenu = true;
  command.menuLabel = u"Settings"_s;
  command.section = MenuSection::app;
  return command;
}

ShortcutEntry standardSettingsShortcutEntry(QWidget* context, std::shared_ptr<const SettingsRepository> settings,
                                            std::function<void()> afterClose) {
  ShortcutEntry entry;
  entry.activators = {kSettingsKey};
  entry.keysLabel = u"F9"_s;
  entry.description = u"Settings"_s;
  entry.intent = CallbackIntent;
  // Bound to the widget given here, unlike the command, which can take another one when run.
  entry.callback = opener(context, std::move(settings), std::move(afterClose));
  entry.helpSection = u"Song"_s;
  return entry;
}

GlobalMenuItem standardSettingsMenuItem(QWidget* context, std::shared_ptr<const SettingsRepository> settings,
                                        std::function<void()> afterClose) {
  GlobalMenuItem item;
  item.label = u"Settings"_s;
  item.icon = ViewIcon::settingsOutlined;
  item.activators = {kSettingsKey};
  item.keysLabel = u"F9"_s;
  item.onSelected = opener(context, std::move(settings), std::move(afterClose));
  item.section = MenuSection::app;
  return item;
}

}  // namespace qv
