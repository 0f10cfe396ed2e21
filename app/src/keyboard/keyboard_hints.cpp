/*
 * Holds one process-wide flag and rebuilds views when it flips. KeyboardHintsScope::of leads a
 * widget to the switch, and KeyboardHintsBuilder listens to its signal.
 */
#include "keyboard/keyboard_hints.h"

#include "core/attached.h"
#include "core/process_state.h"

#include <QWidget>

namespace qv {

void ShortcutHintsSwitch::setValue(bool hintsOff) {
  if (hintsOff == value_) return;
  // Stored before the signal, so a slot that calls showKeyboardHints() already sees the new value.
  value_ = hintsOff;
  emit changed(value_);
}

ShortcutHintsSwitch& shortcutHintsOff() {
  static ShortcutHintsSwitch* const instance = new ShortcutHintsSwitch;  // lives as long as the process
  return *instance;
}

// Put back after every test (core/process_state.h).
const ProcessStateReset kKeyboardHintsReset([] { shortcutHintsOff().resetForTesting(); });

bool showKeyboardHints() { return !shortcutHintsOff().value(); }

KeyboardHintsScope::KeyboardHintsScope(QWidget* host) : QObject(host), AttachedMark(this) {}

ShortcutHintsSwitch& KeyboardHintsScope::of(const QWidget* context) {
  if (const auto* scope = nearestAttached<KeyboardHintsScope>(context)) return scope->notifier();
  return shortcutHintsOff();
}

KeyboardHintsBuilder::KeyboardHintsBuilder(QWidget* host, std::function<void(bool hintsOff)> build)
    : QObject(host), build_(std::move(build)) {
  ShortcutHintsSwitch& hints = KeyboardHintsScope::of(host);
  // With the builder as context, the connection ends when the host deletes it, so build_ is not
  // called later.
  connect(&hints, &ShortcutHintsSwitch::changed, this, [this](bool off) { build_(off); });
  // This first call runs inside the constructor, before the caller has the builder's pointer.
  build_(hints.value());
}

}  // namespace qv
