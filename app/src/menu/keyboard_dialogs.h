#pragma once

// The ready-made confirmations screens ask: one step, and the two-step
// confirmation of actions that destroy data. Each opens a QvDialog on the
// navigator nearest its context and answers true only when confirmed; a
// dialog closed any other way (Esc, Cancel, a click outside, its navigator
// gone) answers false, never an error. A caller that resumes into its own
// view takes a StillThere guard before awaiting. UI thread only.

#include "keyboard/dialog_secondary_action.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace qv {

struct KeyboardConfirmOptions {
  // The body (taken); wins over `message`.
  QWidget* content = nullptr;
  // The confirm button filled with the error colour.
  bool destructive = false;
  // The body as plain text when no content is given.
  std::optional<QString> message{};
  // Placed between Cancel and the confirm button.
  std::optional<DialogSecondaryAction> secondary{};
};

// A dialog titled `title` with the body, "Cancel" (Esc) and `confirmLabel`
// (Enter or Ctrl+Enter; no key hint in its label), at its intrinsic width.
// Throws ArgumentError, showing nothing, when neither content nor message
// is given, and StateError when no navigator stands above `context`.
QCoro::Task<bool> showKeyboardConfirmDialog(QWidget* context, QString confirmLabel, QString title,
                                            KeyboardConfirmOptions options = {});

struct DestructiveConfirmOptions {
  std::optional<DialogSecondaryAction> secondary{};
  // The first step's confirm label; the final one when none.
  std::optional<QString> firstConfirmLabel{};
  // The second step's body; "This cannot be undone." when none.
  std::optional<QString> secondConfirmBody{};
  // Enter and Ctrl+Enter cancel the second step (else they do nothing).
  bool enterCancelsFinalStep = false;
};

// Step one lists `bullets` (taken) after "•  " in a destructive
// confirmation titled `title`, confirmed by Enter; step two, "Are you
// sure?", reads `confirmLabel` with its key hint and only Y confirms it.
// True only when both steps were confirmed; false, without step two, when
// step one was not confirmed or `context` went away meanwhile.
QCoro::Task<bool> showDestructiveConfirmDialog(QWidget* context, std::vector<QWidget*> bullets, QString confirmLabel,
                                               QString title, DestructiveConfirmOptions options = {});

}  // namespace qv
