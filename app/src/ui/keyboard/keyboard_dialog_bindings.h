#pragma once

#include "keyboard/one_shot_timers.h"
#include "ui/keyboard/shortcut_layer.h"

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

// How a dialog answers the keyboard.
struct KeyboardDialogOptions {
  // Run for Esc (and for Enter when `enterCancels`); empty does nothing.
  std::function<void()> onCancel{};
  // Run for the confirm keys; empty does nothing.
  std::function<void()> onConfirm{};
  // Plain Enter confirms; false for dialogs confirmed by Ctrl+Enter.
  bool plainEnterConfirms = true;
  // Only Y confirms.
  bool consentY = false;
  // How long Y is ignored after the bindings were created (consent only).
  std::chrono::milliseconds armDelay{0};
  // Take the keyboard focus when shown, unless the content already holds it
  // (a child the content focused keeps it).
  bool autofocus = false;
  // With `consentY`, Enter and Ctrl+Enter cancel instead of being unbound.
  bool enterCancels = false;
  // Starts the arming timer; nullptr for systemTimers().
  OneShotTimers* timers = nullptr;
};

// The keyboard answers of a dialog, as a layer around its view:
//
//   mode                   Esc     Enter, numpad Enter  Ctrl+either     Y
//   consentY               cancel  cancel if enterCancels, else unbound  consent
//   Enter confirms         cancel  confirm              confirm         -
//   Ctrl+Enter confirms    cancel  -                    confirm         -
//
// Key repeats count. Confirm runs onConfirm except in a consent dialog,
// where a confirm intent from any layer is consumed and does nothing;
// consent runs onConfirm once armed. States: armed from the start, except a
// consent dialog with a positive delay, which arms when its timer fires and
// never disarms; destroying the bindings cancels the timer.
// UI thread only; owns `child`.
class KeyboardDialogBindings : public ShortcutLayer {
  Q_OBJECT
 public:
  KeyboardDialogBindings(KeyboardDialogOptions options, QWidget* child, QWidget* parent = nullptr);
  ~KeyboardDialogBindings() override;

  bool isArmed() const { return armed_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void installActions();

  KeyboardDialogOptions options_;
  bool armed_;
  std::unique_ptr<OneShotTimer> armTimer_;
};

}  // namespace qv
