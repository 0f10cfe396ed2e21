#pragma once

#include "main/startup/startup_slots.h"

namespace qv {

// Fills the review count, the fresh-container session purge and the first
// nine settings steps with their services. The purge and the settings steps
// read context.settingsRepository; the settings steps load into
// context.displaySettings.
void fillSettingsSlots(StartupSlots& hooks);

}  // namespace qv
