#pragma once

#include "main/startup/startup_neighbours.h"
#include "main/startup/startup_slots.h"

class QWidget;

namespace qv {

struct StartupContext;

// Fills the builder's slots for the application shell's services: the
// identity mirror and the three sync controllers (the quiesce action with
// the cloud only), the library snapshot service, the five band-state steps,
// the device identity, the band service client with the band manager, the
// launch guard and the two players, the backup store, the band logos, the
// song artwork sync, the cloud backup, the auth listeners and the launch
// guard's passes, terms acceptance, the art cache sweep, the band-hub opener
// (bound to BandMenuState), with the cloud only the remote erase handler and
// the per-band engine factory, and last the root view (root_slot.h). Each service of `neighbours` that is empty is
// skipped with every step that needs it. `window` is the main window whose minimising and restoring the lifecycle
// observers follow (may be null). What the root view reads is left in the context. UI thread.
void fillShellSlots(StartupSlots& hooks, StartupNeighbours neighbours, QWidget* window = nullptr);

// Runs the context's after-first-frame work once after `root`'s first frame
// (the art cache sweep); the builder calls it with the root it yields. Only
// the first call for a context schedules anything. Nothing runs once `root`
// is gone.
void scheduleAfterRootFirstFrame(QWidget* root, const StartupContext& context);

}  // namespace qv
