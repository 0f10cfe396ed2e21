/*
 * Keeps the last reported sign-in state in one atomic, with -1 standing for no report yet, beside
 * crash-report calls whose bodies are empty.
 */
#include "analytics/crash_reporting.h"

#include "core/process_state.h"

#include <atomic>

namespace qv {
namespace {

// -1 unknown, 0 signed out, 1 signed in.
std::atomic<int> signedInState{-1};
const ProcessStateReset kCrashReportingReset([] { signedInState = -1; });

}  // namespace

void initCrashReporting() {}

void setCrashReportingEnabled(bool) {}

void recordNonFatalError(std::exception_ptr, const QString&) {}

void updateCrashReportingSignedIn(bool signedIn) { signedInState = signedIn ? 1 : 0; }

std::optional<bool> crashReportingSignedIn() {
  // Loaded once, so both tests below judge the same value even if another thread stores a new one.
  const int state = signedInState;
  if (state < 0) return std::nullopt;
  return state == 1;
}

}  // namespace qv
