#pragma once

#include <Qt>

class QKeyEvent;

namespace qv {

// What the keyboard holds right now, beyond what a key event says. The
// process uses the system state; tests install their own.
class KeyboardState {
 public:
  virtual ~KeyboardState() = default;
  // The modifiers held on the hardware keyboard at this moment.
  virtual Qt::KeyboardModifiers modifiers() const = 0;
  // Whether Num Lock was on when `event` was produced.
  virtual bool isNumLockOn(const QKeyEvent& event) const = 0;
};

// The system state: QGuiApplication::keyboardModifiers(), and Num Lock from
// the native X11 modifiers (Mod2) where the platform is xcb; "off" on every
// other platform, which gives no such state.
class SystemKeyboardState final : public KeyboardState {
 public:
  Qt::KeyboardModifiers modifiers() const override;
  bool isNumLockOn(const QKeyEvent& event) const override;
};

// The process-wide state: the system's unless a test installed another.
// UI thread only.
const KeyboardState& keyboardState();

// Installs `state` as keyboardState() for its lifetime (tests) and restores
// the previous one when destroyed.
class ScopedKeyboardState {
 public:
  explicit ScopedKeyboardState(const KeyboardState& state);
  ~ScopedKeyboardState();
  ScopedKeyboardState(const ScopedKeyboardState&) = delete;
  ScopedKeyboardState& operator=(const ScopedKeyboardState&) = delete;

 private:
  const KeyboardState* previous_;
};

// Whether Ctrl, the primary modifier, is held at this moment.
bool isPrimaryModifierPressed();

}  // namespace qv
