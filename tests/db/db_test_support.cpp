/*
 * Builds what the database tests run on: a small schema, a Database over a given file, and a
 * second SQLite connection that competes for the same file's locks. Failures of the raw connection
 * are thrown, except in exec(), which returns the result code for the test to check.
 */
#include "db_test_support.h"

#include <sqlite3.h>
#include <stdexcept>

namespace qv::test {

DatabaseSchema testSchema() {
  DatabaseSchema schema;
  schema.version = 1;
  schema.entities = {
      {QStringLiteral("t"), SchemaEntity::Kind::Table,
       QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, name TEXT, v)")},
      {QStringLiteral("other"), SchemaEntity::Kind::Table, QStringLiteral("CREATE TABLE other (n INTEGER)")},
  };
  return schema;
}

namespace {
QCoro::Task<std::unique_ptr<BackgroundConnection>> startConnection(ConnectionOptions options) {
  co_return std::make_unique<BackgroundConnection>(std::move(options));
}
}  // namespace

std::unique_ptr<Database> openTestDatabase(const QString& path, DatabaseSchema schema, ConnectionOptions options) {
  options.path = path;
  // Captures a copy of the options, so the factory can run after this function has returned and
  // more than once.
  return std::make_unique<Database>([options] { return startConnection(options); }, std::move(schema));
}

QCoro::Task<StatementResult> insertRow(const QueryExecutor& on, int n, const QString& table, QStringList declared) {
  // SQL cannot bind a table name, so it is spliced into the text; n is bound.
  return on.customStatement(QStringLiteral("INSERT INTO %1 (n) VALUES (?)").arg(table), {n}, std::move(declared));
}

QList<qint64> integers(const QList<ResultRow>& rows, const QString& column) {
  QList<qint64> out;
  for (const auto& row : rows) out << row.at(column).toInt();
  return out;
}

RawSqlite::RawSqlite(const QString& path) {
  if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error("cannot open " + path.toStdString());
  }
  sqlite3_busy_timeout(db_, 0);
}

RawSqlite::~RawSqlite() { sqlite3_close(db_); }

int RawSqlite::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

qint64 RawSqlite::scalar(const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK || sqlite3_step(stmt) != SQLITE_ROW) {
    // Finalizing does nothing when preparing failed, as the statement is then null.
    sqlite3_finalize(stmt);
    throw std::runtime_error(sqlite3_errmsg(db_));
  }
  const qint64 value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

void RawSqlite::holdExclusive() {
  // In EXCLUSIVE locking mode a COMMIT does not release the file lock, so it outlasts this short
  // transaction.
  if (exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;") != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db_));
  }
}

}  // namespace qv::test
