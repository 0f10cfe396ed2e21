#include "db/exit_guard.h"

#include "core/errors.h"
#include "core/exit_flag.h"
#include "db/database_messages.h"
#include "db/sqlite_errors.h"

namespace qv {

void checkDatabaseOpenAllowed() {
  if (!isExitInFlight()) return;
  exitLog(QStringLiteral("database open abandoned"));
  throw StateError(reopenDuringExitMessage());
}

namespace {

// The message of `error` when it is a StateError; null otherwise.
QString stateMessage(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const StateError& e) {
    return e.message();
  } catch (...) {
  }
  return {};
}

bool isClosedDatabaseMessage(const QString& m) {
  return m == QStringLiteral("No element") ||
         m.startsWith(QStringLiteral("Can't re-open a database after closing it")) ||
         m.startsWith(QStringLiteral("This database or transaction runner has already been closed"));
}

}  // namespace

bool isDatabaseClosedError(std::exception_ptr error) { return isClosedDatabaseMessage(stateMessage(error)); }

bool isClosedByExitError(std::exception_ptr error) {
  error = unwrapRemoteDatabaseError(std::move(error));
  if (!error) return false;
  const QString message = stateMessage(error);
  if (isClosedDatabaseMessage(message) || message.endsWith(QStringLiteral("but the connection was closed!"))) {
    return true;
  }
  return describeException(error) == channelClosedMessage();
}

bool isAbandonedByExit(std::exception_ptr error) { return isExitInFlight() && isClosedByExitError(std::move(error)); }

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

bool abandonsWatchOnExit(const std::exception_ptr& error) {
  if (!isAbandonedByExit(error)) return false;
  exitLog(QStringLiteral("membership watch abandoned"));
  return true;
}

}  // namespace detail
}  // namespace qv
