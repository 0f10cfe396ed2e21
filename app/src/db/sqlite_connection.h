#pragma once

#include "db/sql_value.h"

#include <QString>

struct sqlite3;

namespace qv {

// The one SQLite connection of a database worker (see background_connection.h).
// Used only on that worker's thread; not copyable. Every failure of SQLite
// is thrown as a SqliteError with the statement's SQL text. Statements take
// their values through "?" placeholders (SqlArgs), one statement per call.
class SqliteConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Opens `path` for reading and writing, creating the file when missing,
  // with extended result codes on. `vfs` names a registered SQLite VFS; empty
  // means the default one.
  void open(const QString& path, const QString& vfs = {});
  // Closes the connection; no-op when not open.
  void close();
  bool isOpen() const { return db_ != nullptr; }

  // Runs one statement and returns its rows.
  QList<ResultRow> select(const QString& sql, const SqlArgs& args = {});
  // Runs one statement, dropping any rows it returns.
  StatementResult execute(const QString& sql, const SqlArgs& args = {});
  // Runs every statement of `sql` in turn, without values
  // ("BEGIN EXCLUSIVE; COMMIT;").
  void executeScript(const QString& sql);

  // True while a transaction is open on the connection.
  bool inTransaction() const;

  // The full path of the open database file; empty when not open.
  QString filePath() const;
  // True when SQLite could open the file for reading only (its mode or the
  // storage forbids writing), which it does without failing the open.
  bool isReadOnly() const;
  // Whether the connection's file system lets this process write `path` (a
  // folder, for the journal SQLite makes beside the file). Opens nothing.
  bool canWrite(const QString& path) const;

 private:
  template <class OnRow>
  void run(const QString& sql, const SqlArgs& args, OnRow onRow);
  [[noreturn]] void fail(int code, const QString& sql) const;

  sqlite3* db_ = nullptr;
};

}  // namespace qv
