#pragma once

namespace qv {

// Ends the process at once with `code`: standard output and error are
// flushed first, then the process terminates without running destructors,
// exit handlers or any teardown. Any thread.
[[noreturn]] void endProcessNow(int code);

}  // namespace qv
