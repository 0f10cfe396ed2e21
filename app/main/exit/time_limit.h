#pragma once

#include <qcoro/qcorotask.h>
#include <chrono>
#include <exception>

namespace qv {

// How a piece of work ended against its time limit.
struct LimitedOutcome {
  enum class Kind { Done, Failed, TimedOut };
  Kind kind = Kind::Done;
  std::exception_ptr error;  // set for Failed
  qint64 elapsedMs = 0;      // from the start of the wait to its end
};

// Waits for `work` (already started), at most `limit`. Past the limit the
// work is left to finish on its own and its outcome is ignored. Never
// fails. UI thread.
QCoro::Task<LimitedOutcome> waitWithLimit(QCoro::Task<> work, std::chrono::milliseconds limit);

}  // namespace qv
