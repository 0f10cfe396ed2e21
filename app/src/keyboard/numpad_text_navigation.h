#pragma once

#include <QObject>

namespace qv {

// Lets the number-pad keys with Num Lock off move the caret and delete in
// text fields (QLineEdit, QPlainTextEdit, QTextEdit) as the dedicated keys
// do: 7/1 Home/End (continuing past a soft wrap), 9/3 Page Up/Down, 8/2
// Up/Down, 4/6 Left/Right, with Ctrl the text and word variants, with Shift
// extending the selection, Ctrl+Shift+8/2 to the paragraph boundaries, and
// the decimal point Delete (Ctrl: delete a word). A keypad key that types
// its character (Num Lock on) types it, except with Shift held while Num
// Lock is off, where the keymap gives the character but the user means the
// movement. Alt or Meta, key-up events, and keys for anything but a text
// field pass unchanged.
//
// An application event filter: whoever builds the root installs one, once,
// with qApp->installEventFilter. Num Lock comes from keyboardState().
// UI thread only.
class NumpadTextNavigation : public QObject {
  Q_OBJECT
 public:
  explicit NumpadTextNavigation(QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qv
