#pragma once

#include "keyboard/keyboard_state.h"

#include <QKeyEvent>

namespace qv::test {

// Keyboard state under the test's control: install it with
// ScopedKeyboardState and set what is held.
class FakeKeyboardState final : public KeyboardState {
 public:
  Qt::KeyboardModifiers modifiers() const override { return held; }
  bool isNumLockOn(const QKeyEvent&) const override { return numLockOn; }

  Qt::KeyboardModifiers held = Qt::NoModifier;
  bool numLockOn = false;
};

}  // namespace qv::test
