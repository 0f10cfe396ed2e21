#pragma once

// The stored form of the process-wide keyboard-hints switch
// (shortcutHintsOff(), keyboard/keyboard_hints.h): "shortcut_hints" in the
// settings table, "off" while hints are switched off, "auto" otherwise.
//
// Thread: the UI thread.

#include "repositories/settings_repository.h"

#include <qcoro/qcorotask.h>
#include <memory>

namespace qv {

// "Shortcut hints initialization": sets the switch to true exactly when the
// stored text is "off", to false otherwise. Read errors reach the caller.
QCoro::Task<> loadShortcutHintsSetting(std::shared_ptr<const SettingsRepository> repository);

// Sets the switch to `hintsOff` and then, when a repository is given,
// stores "off" or "auto"; does nothing when the switch already has that
// value. Store errors reach the caller; the switch keeps the new value.
QCoro::Task<> setShortcutHintsOff(std::shared_ptr<const SettingsRepository> repository, bool hintsOff);

}  // namespace qv
