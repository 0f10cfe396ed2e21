#pragma once

namespace qv {

// The process-wide exit flag: set once the exit teardown has begun. The data,
// sync, band and artwork code test it before starting work. Never cleared in
// the application. Safe from any thread.
bool isExitInFlight();
void setExitInFlight();

// Tests only: clears the flag again.
void resetExitInFlightForTesting();

}  // namespace qv
