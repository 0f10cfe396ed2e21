#pragma once

#include "main/startup/startup_neighbours.h"

namespace qv {

// `given` with every empty member filled by the own Firestore client's
// store over the process's shared client, and eraseRemoteDoc on the system
// timers. Nothing is built until a member is called.
CloudStoreFactories withOwnFirestoreStores(CloudStoreFactories given);

}  // namespace qv
