#pragma once

#include "main/startup/startup_neighbours.h"

#include <memory>

namespace qv {

class CloudModuleAccess;

// The process's access to the cloud module (core's cloudModuleFile()),
// shared by every loading store. UI thread.
std::shared_ptr<CloudModuleAccess> processCloudModule();

// `given` with every empty member filled by the cloud module's store over
// the process's shared client, and eraseRemoteDoc on the system timers.
// Nothing is built, and the module is not loaded, until a store is used.
CloudStoreFactories withOwnFirestoreStores(CloudStoreFactories given);

}  // namespace qv
