/*
 * Holds one process-wide flag, written with release and read with acquire order, so a thread that
 * reads true also sees what the setting thread wrote before.
 */
#include "auth/cloud_app_started.h"

#include "core/process_state.h"

#include <atomic>

namespace qv {
namespace {
std::atomic<bool> started{false};
}  // namespace

bool cloudAppStarted() { return started.load(std::memory_order_acquire); }

void setCloudAppStarted() { started.store(true, std::memory_order_release); }

void resetCloudAppStartedForTesting() { started.store(false, std::memory_order_release); }

// Put back after every test (core/process_state.h).
const ProcessStateReset kCloudAppStartedReset(&resetCloudAppStartedForTesting);

}  // namespace qv
