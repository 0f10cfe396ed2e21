#pragma once

#include "fakes/fake_keyboard_state.h"
#include "keyboard/intent.h"
#include "keyboard/keyboard_state.h"

#include <QKeyEvent>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QWidget;

namespace qv::test {

// A key as a test sends it.
struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  QString text{};
  bool repeat = false;
};

// The keys that answer or dismiss a dialog.
inline const Key kEsc{Qt::Key_Escape};
inline const Key kEnter{Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
inline const Key kNumpadEnter{Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r")};
inline const Key kCtrlEnter{Qt::Key_Return, Qt::ControlModifier};
inline const Key kCtrlNumpadEnter{Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier};
inline const Key kY{Qt::Key_Y, Qt::NoModifier, QStringLiteral("y")};

// Sends the key-down of `key` to `target` (it bubbles as Qt delivers it);
// returns whether someone accepted it.
bool press(QWidget* target, const Key& key);
// Sends the key-up; returns whether someone accepted it.
bool release(QWidget* target, const Key& key);

// A key event as a matcher sees it, without delivery.
std::unique_ptr<QKeyEvent> keyEvent(const Key& key, QEvent::Type type = QEvent::KeyPress);

// Attaches actions to `host` that record the name of each intent raised.
class IntentRecorder {
 public:
  void attach(QWidget* host, const std::vector<Intent>& intents);
  QStringList raised;
};

}  // namespace qv::test
