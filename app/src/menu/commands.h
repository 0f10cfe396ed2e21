#pragma once

// A screen's action described once, so that one description feeds both its
// shortcut rows and its rows of the global menu.
//
// Thread: the UI thread.

#include "keyboard/key_activator.h"
#include "menu/global_menu_controller.h"
#include "ui/widgets/view_assets.h"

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
  // The menu row text.
  QString label;
  // Runs the command with the screen's build context.
  std::function<void(QWidget* context)> action;
  std::optional<ViewIcon> icon;
  // Empty when the command has no key of its own.
  std::vector<KeyActivator> activators;
  // The keys as key caps show them ("F9").
  std::optional<QString> keysLabel;
  // Whether the command becomes a row of the global menu.
  bool showInMenu = false;
  // The row text in the menu; the label when absent.
  std::optional<QString> menuLabel;
  std::optional<MenuSection> section;
};

}  // namespace qv
