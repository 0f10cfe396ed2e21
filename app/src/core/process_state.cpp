#include "core/process_state.h"

#include <vector>

namespace qv {
namespace {

// Constructed on first use: registrations run during static initialisation,
// in whatever order the linker gives the files.
std::vector<void (*)()>& resets() {
  static std::vector<void (*)()> registered;
  return registered;
}

}  // namespace

ProcessStateReset::ProcessStateReset(void (*reset)()) { resets().push_back(reset); }

void resetProcessStateForTesting() {
  for (void (*reset)() : resets()) reset();
}

}  // namespace qv
