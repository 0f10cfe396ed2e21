/*
 * Turns a set exit flag into StartupStoppedByExit; startupStep calls this after its catch block,
 * so an exit found there is not wrapped as a StartupFailure.
 */
#include "main/startup/startup_step.h"

namespace qv {

void stopStartupIfExiting() {
  if (isExitInFlight()) throw StartupStoppedByExit();
}

}  // namespace qv
