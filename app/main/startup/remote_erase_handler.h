#pragma once

#include "main/startup/startup_neighbours.h"
#include "sync/active_sync_controller.h"

#include <memory>

namespace qv {

class AuthService;
class SongArtSync;

// The handler start-up installs on the active-sync controller (cloud only).
// For a song it first takes the artwork sync's clean-up (when there is an
// artwork sync); it creates the document reader of each collection on its
// first use and keeps it, and erases as the signed-in uid, or "local-user"
// before sign-in. `stores` must name documentReader and eraseRemoteDoc.
// UI thread.
RemoteEraseHandler makeRemoteEraseHandler(std::shared_ptr<AuthService> auth, CloudStoreFactories stores,
                                          std::shared_ptr<SongArtSync> songArtSync);

}  // namespace qv
