#pragma once

#include "db/sql_value.h"

#include <QHash>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

// The one SQLite connection of a database worker (see background_connection.h).
// Used only on that worker's thread; not copyable. Every failure of SQLite
// is thrown as a SqliteError with the statement's SQL text. Statements take
// their values through "?" placeholders (SqlArgs), one statement per call.
// The most recently used statements stay prepared, keyed by their SQL text,
// because a batch runs the same upsert once per row.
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

  // Defensive mode (SQLITE_DBCONFIG_DEFENSIVE): no SQL can corrupt the file
  // on purpose (writable_schema, journal_mode = OFF, direct page writes),
  // which matters once a file from elsewhere is attached.
  void setDefensive(bool on);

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
  struct CachedStatement {
    sqlite3_stmt* statement = nullptr;
    quint64 lastUse = 0;
  };
  static constexpr qsizetype kCachedStatements = 64;

  // The statement of `sql`, prepared now or earlier; null for blank SQL.
  sqlite3_stmt* prepared(const QString& sql);
  void finalizeStatements();
  template <class OnRow>
  void run(const QString& sql, const SqlArgs& args, OnRow onRow);
  [[noreturn]] void fail(int code, const QString& sql) const;

  sqlite3* db_ = nullptr;
  QHash<QString, CachedStatement> statements_;
  quint64 useCount_ = 0;
};

}  // namespace qv
