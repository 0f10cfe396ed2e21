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

bool isDatabaseClosedError(std::exception_ptr error) {
  error = unwrapRemoteDatabaseError(std::move(error));
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const StateError& e) {
    const QString& m = e.message();
    if (m == QStringLiteral("No element") ||
        m.startsWith(QStringLiteral("Can't re-open a database after closing it")) ||
        m.startsWith(QStringLiteral("This database or transaction runner has already been closed")) ||
        m.endsWith(QStringLiteral("but the connection was closed!"))) {
      return true;
    }
  } catch (...) {
  }
  return describeException(error) == channelClosedMessage();
}

namespace detail {

bool abandonsWatchOnExit(const std::exception_ptr& error) {
  if (!isExitInFlight() || !isDatabaseClosedError(error)) return false;
  exitLog(QStringLiteral("membership watch abandoned"));
  return true;
}

}  // namespace detail
}  // namespace qv
