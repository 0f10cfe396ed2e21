/*
 * Answers keyboard questions through one replaceable pointer. keyboardState() reads it on each
 * call, so a state installed by ScopedKeyboardState counts from the next call on.
 */
#include "keyboard/keyboard_state.h"

#include <QGuiApplication>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// X11's Mod2Mask, which standard keymaps give to Num Lock.
constexpr quint32 kX11NumLockMask = 0x10;

// Returns a reference to the pointer itself, so that ScopedKeyboardState can assign through it.
const KeyboardState*& installedState() {
  static const SystemKeyboardState system;
  static const KeyboardState* current = &system;
  return current;
}

}  // namespace

Qt::KeyboardModifiers SystemKeyboardState::modifiers() const { return QGuiApplication::keyboardModifiers(); }

bool SystemKeyboardState::isNumLockOn(const QKeyEvent& event) const {
  if (QGuiApplication::platformName() != u"xcb"_s) return false;
  return (event.nativeModifiers() & kX11NumLockMask) != 0;
}

const KeyboardState& keyboardState() { return *installedState(); }

// Only the address is kept, so `state` must outlive this object, and nested scopes must end in
// reverse order.
ScopedKeyboardState::ScopedKeyboardState(const KeyboardState& state) : previous_(installedState()) {
  installedState() = &state;
}

ScopedKeyboardState::~ScopedKeyboardState() { installedState() = previous_; }

bool isPrimaryModifierPressed() { return keyboardState().modifiers().testFlag(Qt::ControlModifier); }

}  // namespace qv
