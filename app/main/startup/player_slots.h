#pragma once

#include "main/startup/startup_slots.h"

namespace qv {

// Fills the local audio player slot: one controller over
// context.settingsRepository, left in context.localAudioPlayer. Its
// playback failures and those of the process metronome engine go to the
// desktop diagnostics.
void fillPlayerSlots(StartupSlots& hooks);

}  // namespace qv
