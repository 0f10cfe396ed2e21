/*
 * Keeps the exit state in one atomic flag for the whole process.
 */
#include "core/exit_flag.h"

#include "core/process_state.h"

#include <atomic>

namespace qv {
namespace {
std::atomic<bool> exitInFlight{false};
}  // namespace

// The acquire load pairs with the release store: a thread that reads true also sees what the
// setter wrote before it.
bool isExitInFlight() { return exitInFlight.load(std::memory_order_acquire); }

void setExitInFlight() { exitInFlight.store(true, std::memory_order_release); }

void resetExitInFlightForTesting() { exitInFlight.store(false, std::memory_order_release); }

// Put back after every test (core/process_state.h).
const ProcessStateReset kExitFlagReset(&resetExitInFlightForTesting);

}  // namespace qv
