/*
 * Builds the database exceptions and looks inside wrapped ones. An exception_ptr can be examined
 * only by rethrowing it, so both helpers throw and catch to learn the type.
 */
#include "db/sqlite_errors.h"

namespace qv {
namespace {
constexpr int kSqliteBusy = 5;
}  // namespace

SqliteError::SqliteError(int extendedCode, QString sqliteMessage, QString sql, std::source_location where)
    : QvError(QStringLiteral("%1 (SQLite code %2)").arg(sqliteMessage).arg(extendedCode), where),
      extendedCode_(extendedCode),
      sqliteMessage_(std::move(sqliteMessage)),
      sql_(std::move(sql)) {}

// The base is initialised before cause_, so the description is made before the pointer is moved
// away.
RemoteDatabaseError::RemoteDatabaseError(std::exception_ptr cause)
    : QvError(describeException(cause)), cause_(std::move(cause)) {}

std::exception_ptr unwrapRemoteDatabaseError(std::exception_ptr error) {
  while (error) {
    try {
      std::rethrow_exception(error);
    } catch (const RemoteDatabaseError& remote) {
      error = remote.cause();
      continue;
    } catch (...) {
    }
    // Any other type ends the search; a null cause ends it through the loop condition.
    break;
  }
  return error;
}

bool isSqliteBusy(std::exception_ptr error) {
  error = unwrapRemoteDatabaseError(std::move(error));
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const SqliteError& e) {
    // Extended codes keep the primary one in the low byte: 261 & 0xFF is 5.
    return e.primaryCode() == kSqliteBusy;
  } catch (...) {
  }
  return false;
}

}  // namespace qv
