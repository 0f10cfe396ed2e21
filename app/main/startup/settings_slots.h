#pragma once

#include "main/startup/startup_slots.h"

namespace qv {

// Fills the review count, the fresh-container session purge and the ten
// settings steps with their services (the last, the library art size,
// replaces the process-wide controller). The purge and the settings steps
// read context.settingsRepository; the settings steps load into
// context.displaySettings.
void fillSettingsSlots(StartupSlots& hooks);

}  // namespace qv
