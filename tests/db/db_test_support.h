#pragma once

// Shared by the database tests: a query layer over a temporary file, a raw
// SQLite connection of the test process, and the statement trace.

#include "db/background_connection.h"
#include "db/database.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct sqlite3;

namespace qv::test {

// The statements a Database handed to its worker, in order.
struct TraceLog {
  QStringList sql;
  QList<SqlArgs> args;
  Database::StatementTrace hook() {
    return [this](const QString& s, const SqlArgs& a) {
      sql << s;
      args << a;
    };
  }
};

// A schema of a table t (id INTEGER PRIMARY KEY, n INTEGER, name TEXT, v
// without affinity) and a table other (n).
DatabaseSchema testSchema();

// A query layer over `path` with the default worker options.
std::unique_ptr<Database> openTestDatabase(const QString& path, DatabaseSchema schema = testSchema(),
                                           ConnectionOptions options = {});

// INSERT INTO <table> (n) VALUES (?) with `n`, declaring `declared` as
// written. Not a coroutine, so that its braced lists stay out of any
// co_await expression (docs/coroutines.md); tests await what it returns.
QCoro::Task<StatementResult> insertRow(const QueryExecutor& on, int n, const QString& table = QStringLiteral("t"),
                                       QStringList declared = QStringList(QStringLiteral("t")));

// A query layer over a fresh file of the test schema, with its trace.
class TracedDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = openTestDatabase(dir.file(QStringLiteral("test.sqlite")));
    db->setStatementTrace(trace.hook());
  }

  TempDir dir;
  TraceLog trace;
  std::unique_ptr<Database> db;
};

// The integer column `column` of every row.
QList<qint64> integers(const QList<ResultRow>& rows, const QString& column = QStringLiteral("n"));

// A plain SQLite connection of the test process, with no busy timeout: the
// other party of the lock tests. Throws std::runtime_error on failure.
class RawSqlite {
 public:
  explicit RawSqlite(const QString& path);
  ~RawSqlite();
  RawSqlite(const RawSqlite&) = delete;
  RawSqlite& operator=(const RawSqlite&) = delete;
  // The SQLite result code of running `sql` (0 is SQLITE_OK).
  int exec(const char* sql);
  // The first column of the first row of `sql`; throws when there is none.
  qint64 scalar(const char* sql);
  // Takes the exclusive lock and keeps it until the connection closes.
  void holdExclusive();

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace qv::test
