#pragma once

#include "core/errors.h"

#include <exception>

namespace qv {

// A failure reported by SQLite. Carries the primary and extended result
// codes, SQLite's own message and the SQL text of the statement, never the
// values bound to it.
class SqliteError : public QvError {
 public:
  SqliteError(int extendedCode, QString sqliteMessage, QString sql,
              std::source_location where = std::source_location::current());

  // The extended code with its upper bits dropped (SQLITE_BUSY is 5).
  int primaryCode() const { return extendedCode_ & 0xFF; }
  int extendedCode() const { return extendedCode_; }
  const QString& sqliteMessage() const { return sqliteMessage_; }
  const QString& sql() const { return sql_; }

 private:
  int extendedCode_;
  QString sqliteMessage_;
  QString sql_;
};

// An error of the database worker forwarded through another channel, with
// the worker's error as its cause. The query layer itself hands worker errors
// over unchanged; code that wraps them uses this type so that isSqliteBusy
// and the exit guard can still see the cause.
class RemoteDatabaseError : public QvError {
 public:
  explicit RemoteDatabaseError(std::exception_ptr cause);
  const std::exception_ptr& cause() const { return cause_; }

 private:
  std::exception_ptr cause_;
};

// `error` with every layer of RemoteDatabaseError taken off.
std::exception_ptr unwrapRemoteDatabaseError(std::exception_ptr error);

// True when `error` (seen through any RemoteDatabaseError) is a SqliteError
// whose primary code is SQLITE_BUSY: the file is held by another connection.
// Extended busy codes count; SQLITE_LOCKED and non-SQLite errors do not.
bool isSqliteBusy(std::exception_ptr error);

}  // namespace qv
