/*
 * Gives tests direct SQLite access to a file by path. Each SQL call opens its own connection, runs
 * and closes it before returning or throwing, so no handle outlives a call. Failures become
 * std::runtime_error with the SQL or path in the text.
 */
#include "snapshot_test_support.h"

#include <sqlite3.h>
#include <QFile>
#include <stdexcept>

namespace qv::test {

namespace {

sqlite3* openFile(const QString& path) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // A failed open can still give a handle: it holds the message and must be closed.
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path.toStdString() + ": " + message);
  }
  return db;
}

}  // namespace

void execOnFile(const QString& path, const QString& sql) {
  sqlite3* db = openFile(path);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
  // Copied before sqlite3_free releases the text; `error` stays null on success.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(sql.toStdString() + ": " + message);
}

QStringList columnOnFile(const QString& path, const QString& sql) {
  sqlite3* db = openFile(path);
  sqlite3_stmt* statement = nullptr;
  // Prepares only the first statement of `sql`.
  if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(sql.toStdString() + ": " + message);
  }
  QStringList values;
  while (sqlite3_step(statement) == SQLITE_ROW)
    values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return values;
}

qint64 scalarOnFile(const QString& path, const QString& sql) {
  const QStringList values = columnOnFile(path, sql);
  if (values.isEmpty()) throw std::runtime_error("no row: " + sql.toStdString());
  return values.front().toLongLong();
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return file.readAll();
}

}  // namespace qv::test
