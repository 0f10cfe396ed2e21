/*
 * Sorts errors of work that was running when the application began to exit. An error counts as
 * abandoned only if it is a closed-database error and the exit flag is set; it then becomes one
 * log line, and other errors keep their usual route.
 */
#include "main/exit/exit_guards.h"

#include "core/exit_flag.h"
#include "core/log.h"
#include "core/stream.h"
#include "db/exit_guard.h"

namespace qv {

// The database layer's check already looks through the wrapper and covers
// every closed-connection error it raises.
bool isClosedByExitError(std::exception_ptr error) { return isDatabaseClosedError(std::move(error)); }

// The flag is tested first, so a closed-database error during normal running is not taken for a
// consequence of the exit.
bool isAbandonedByExit(std::exception_ptr error) { return isExitInFlight() && isClosedByExitError(std::move(error)); }

QCoro::Task<> abandonOnExit(QString label, std::function<QCoro::Task<>()> action) {
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // Rethrowing the stored pointer hands the caller the original exception with its type intact.
  if (!isAbandonedByExit(failure)) std::rethrow_exception(failure);
  exitLog(label + QStringLiteral(" abandoned"));
}

void reportWatchStreamError(std::exception_ptr error) {
  if (isAbandonedByExit(error)) {
    exitLog(QStringLiteral("watched query abandoned"));
    return;
  }
  detail::logUnhandledStreamError(error);
}

}  // namespace qv
