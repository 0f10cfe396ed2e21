#pragma once

#include <QString>
#include <Qt>

class QKeyEvent;

namespace qv {

// One trigger key with exact Ctrl, Shift, Alt and Meta flags. Matches
// key-down events only; an auto-repeat matches only when `includeRepeats`
// is set. The keypad and group-switch modifiers take no part, so Key_Enter
// (the keypad's Enter) and Key_Return (the main Enter) are told apart by
// their key codes alone.
struct KeyActivator {
  Qt::Key key = Qt::Key_unknown;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  bool includeRepeats = true;

  // Whether `event` raises this activator. Shift+slash arrives as
  // Key_Question with Shift held and matches (slash, Shift).
  bool accepts(const QKeyEvent& event) const;

  friend bool operator==(const KeyActivator&, const KeyActivator&) = default;
};

// Our own name of a key, used in combo identities: "Enter" for Key_Return,
// "Numpad Enter" for Key_Enter, otherwise Qt's portable text ("Z", "F1",
// "/", "`", "Esc"). Stable and unique per key.
QString keyLabel(Qt::Key key);

// The identity of a key combination: the words "ctrl", "shift", "alt" and
// "meta" for the set flags, in that order, then keyLabel(key), joined with
// "+" ("ctrl+shift+F", "F1"). The repeat flag takes no part.
QString comboId(const KeyActivator& activator);

}  // namespace qv
