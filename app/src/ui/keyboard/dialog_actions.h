#pragma once

#include "keyboard/dialog_confirm_key.h"
#include "keyboard/dialog_secondary_action.h"

#include <QIcon>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QWidget;

namespace qv {

// The confirm button of a dialog.
struct DialogConfirmSpec {
  // Replaces icon and label as the button's content (the button owns it).
  QWidget* child = nullptr;
  // Shown at 18 before the label; null for none.
  QIcon icon{};
  DialogConfirmKey key = DialogConfirmKey::enter;
  QString label{};
  // Applies the dialog's button style; empty keeps the filled look.
  std::function<void(QPushButton&)> style{};
  // Empty: the label serves as tooltip.
  QString tooltip{};
  // Empty disables the button.
  std::function<void()> onConfirm{};
  // The label carries its key ("Delete (Enter)") while key hints are on.
  bool showKeyHint = false;
};

// The cancel button of a dialog.
struct DialogCancelSpec {
  QString label{};
  // Empty disables the button.
  std::function<void()> onCancel{};
  // The keys shown in its tooltip, e.g. "Esc".
  QString keyLabel{};
  // Empty: the label serves as tooltip.
  QString tooltip{};
};

// The action row of a dialog that has a confirm button.
struct DialogActionsSpec {
  DialogCancelSpec cancel;
  DialogConfirmSpec confirm;
  // Placed at the dialog's start, always drawn as destructive.
  std::optional<DialogSecondaryAction> leading{};
  // Placed between cancel and confirm.
  std::optional<DialogSecondaryAction> trailing{};
  bool showCancel = true;
};

// The confirm button: a filled button in a shortcut tooltip (the tooltip,
// else the label; the key's label; below). With `showKeyHint` its label
// follows the key-hints switch. Created with `parent`.
QPushButton* dialogConfirmAction(const DialogConfirmSpec& spec, QWidget* parent);

// The cancel button: a text button in a shortcut tooltip (the tooltip, else
// the label; the key label; below). Created with `parent`.
QPushButton* dialogCancelAction(const DialogCancelSpec& spec, QWidget* parent);

// A secondary action: a text button with the action's icon (18) and label,
// marked "destructive" (drawn in the theme's error colour) when the action
// is, in a shortcut tooltip (the tooltip, else the label; its shortcut
// label; below). Created with `parent`.
QPushButton* dialogSecondaryAction(const DialogSecondaryAction& action, QWidget* parent);

// The action views of a dialog, created with `parent`: [cancel (when
// shown), trailing secondary (when given), confirm]. With a leading action
// there are two views instead: that action, drawn destructive, and a bar
// aligned to the end holding the list.
std::vector<QWidget*> dialogActions(const DialogActionsSpec& spec, QWidget* parent);

}  // namespace qv
