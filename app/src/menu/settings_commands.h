#pragma once

// The three ways a screen offers the settings dialog (F9): as a command of
// its list, as a shortcut row of its own, and as a tile of the global
// menu's footer.
//
// Thread: the UI thread.

#include "keyboard/shortcut_entry.h"
#include "menu/commands.h"
#include "menu/global_menu_controller.h"
#include "repositories/settings_repository.h"

#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace qv {

// "app.settings": "Settings", the outlined settings icon, F9, shown in the
// menu as "Settings" in the app section; its action opens the dialog with
// `settings` on the Appearance tab over the context it is given.
Command standardSettingsCommand(QWidget* context, std::shared_ptr<const SettingsRepository> settings);

// F9 ("F9") with the label "Settings" in the help section "Song", neither
// gesture nor hidden: opens the dialog over `context` and, once it has
// closed, runs `afterClose`. Nothing runs once `context` is gone.
ShortcutEntry standardSettingsShortcutEntry(QWidget* context, std::shared_ptr<const SettingsRepository> settings,
                                            std::function<void()> afterClose);

// The footer tile "Settings": the outlined settings icon, F9 ("F9"), the
// app section, neither compact nor destructive; selecting it opens the
// dialog over `context` and runs `afterClose` once it has closed.
GlobalMenuItem standardSettingsMenuItem(QWidget* context, std::shared_ptr<const SettingsRepository> settings,
                                        std::function<void()> afterClose);

}  // namespace qv
