/*
 * Sorts errors by type into those the closing database caused and all others. Each path that
 * swallows an error asks isAbandonedByExit first, so before the exit flag is set the same error
 * still reaches its caller or handler.
 */
#include "db/exit_guard.h"

#include "core/errors.h"
#include "core/exit_flag.h"
#include "core/first_value.h"
#include "db/database_messages.h"
#include "db/sqlite_errors.h"

namespace qv {

void checkDatabaseOpenAllowed() {
  if (!isExitInFlight()) return;
  exitLog(QStringLiteral("database open abandoned"));
  throw DatabaseClosedError(reopenDuringExitMessage());
}

bool isDatabaseClosedError(std::exception_ptr error) {
  return holds<DatabaseClosedError>(error) || holds<NoElementError>(error);
}

bool isClosedByExitError(std::exception_ptr error) {
  // Unwrapping must come first: isDatabaseClosedError looks only at the error itself and would
  // miss one wrapped by the worker.
  error = unwrapRemoteDatabaseError(std::move(error));
  return isDatabaseClosedError(error) || holds<WorkerChannelClosedError>(error);
}

bool isAbandonedByExit(std::exception_ptr error) { return isExitInFlight() && isClosedByExitError(std::move(error)); }

// Both parameters are taken by value, so they live in the coroutine frame; references could dangle
// while action() is suspended.
QCoro::Task<> abandonOnExit(QString label, std::function<QCoro::Task<>()> action) {
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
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

namespace detail {

bool abandonsWatchOnExit(const QString& label, const std::exception_ptr& error) {
  if (!isAbandonedByExit(error)) return false;
  exitLog(label + QStringLiteral(" abandoned"));
  return true;
}

}  // namespace detail
}  // namespace qv
