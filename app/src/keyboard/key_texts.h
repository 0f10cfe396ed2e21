#pragma once

#include "keyboard/key_activator.h"

#include <QString>
#include <vector>

class QKeyEvent;

namespace qv {

// The label of the primary modifier: "Ctrl".
QString primaryModifierLabel();

// "Ctrl+" followed by `keys`: primaryCombo("Shift+Left") is "Ctrl+Shift+Left".
QString primaryCombo(const QString& keys);

// "Alt+" followed by `keys`.
QString altCombo(const QString& keys);

// `key` with Ctrl (and Shift when asked), firing on key repeat.
KeyActivator primaryActivator(Qt::Key key, bool shift = false);

// Delete alone, not firing on key repeat: deleting items never repeats.
std::vector<KeyActivator> deleteItemActivators();

// True only for a key-down of Delete: not a repeat, not a key-up.
bool isDeleteItemKey(const QKeyEvent& event);

// `label` + " (" + `keys` + ")" while key hints are shown and `keys` is not
// empty; otherwise `label` unchanged.
QString withKeyHint(const QString& label, const QString& keys);

}  // namespace qv
