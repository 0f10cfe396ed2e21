#pragma once

// Each process-wide object says here how it is put back as a fresh process
// has it. The test main does that after every test, so that no test sees
// what the one before left and no fixture resets them by hand.

namespace qv {

// Registers `reset` when constructed: the file that keeps a process-wide
// object defines one at namespace scope beside it, so that every program
// linking the object also links its reset.
class ProcessStateReset {
 public:
  explicit ProcessStateReset(void (*reset)());
};

// Runs every registered reset in registration order. Tests only; the UI
// thread, with no work of a test still running.
void resetProcessStateForTesting();

}  // namespace qv
