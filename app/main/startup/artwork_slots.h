#pragma once

#include "main/startup/startup_slots.h"

namespace qv {

// Fills the art cache slot: the artwork disk cache opens in
// context.dataDirectory before the first view.
void fillArtworkSlots(StartupSlots& hooks);

}  // namespace qv
