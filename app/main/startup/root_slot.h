#pragma once

#include "main/startup/startup_neighbours.h"
#include "main/startup/startup_slots.h"

#include <memory>

namespace qv {

// Fills the root view slot: QuorvellaApp over the home view, which builds a
// tab shell for each band it shows, all from what the earlier slots left in
// the context and from the library's screens and first-run seeding of
// `neighbours`. UI thread.
void fillRootViewSlot(StartupSlots& hooks, std::shared_ptr<const StartupNeighbours> neighbours);

}  // namespace qv
