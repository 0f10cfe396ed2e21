/*
 * Holds the first-run seeding future in one process-wide slot, so that the code starting it and
 * the teardown need not know each other.
 */
#include "main/exit/first_run_seeding.h"

#include "core/process_state.h"

namespace qv {
namespace {
std::optional<QFuture<void>>& seeding() {
  static std::optional<QFuture<void>> running;
  return running;
}
}  // namespace

// Returns a copy; copies of a QFuture refer to the same running work.
std::optional<QFuture<void>> firstRunSeeding() { return seeding(); }

void setFirstRunSeeding(QFuture<void> running) { seeding() = std::move(running); }

void resetFirstRunSeedingForTesting() { seeding().reset(); }

// Put back after every test (core/process_state.h).
const ProcessStateReset kFirstRunSeedingReset(&resetFirstRunSeedingForTesting);

}  // namespace qv
