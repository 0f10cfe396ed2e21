/*
 * Tests a single synchronous SQLite connection, mostly for what could go wrong when prepared
 * statements are reused. Each test starts with a new file holding an empty table t, and repeats
 * the same SQL text around a failure, a schema change, a lock taken by another connection or a
 * reopen. Reuse depends on the text, so the repeated statements must stay identical.
 */
#include "db/sqlite_connection.h"

#include "db/sqlite_errors.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class SqliteConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection.open(dir.file(QStringLiteral("library.db")));
    connection.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"));
  }
  qint64 count() {
    return connection.select(QStringLiteral("SELECT COUNT(*) AS n FROM t")).front().at(QStringLiteral("n")).toInt();
  }

  // Members are destroyed in reverse order, so the connection goes before the directory its file
  // lies in.
  TempDir dir;
  SqliteConnection connection;
};

// Statements stay prepared between runs; a run must still see its own
// values, the current schema and leave nothing locked behind it.
TEST_F(SqliteConnectionTest, ARepeatedStatementRunsWithItsOwnValuesAfterAFailure) {
  // One text for all three runs: a success, a key conflict, then a NULL where the earlier runs
  // bound a name.
  const QString insert = QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)");
  connection.execute(insert, {1, u"one"});
  EXPECT_THROW(connection.execute(insert, {1, u"again"}), SqliteError);
  connection.execute(insert, {2, SqlValue()});
  const QList<ResultRow> rows = connection.select(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].at(QStringLiteral("name")), SqlValue(u"one"));
  EXPECT_EQ(rows[1].at(QStringLiteral("name")), SqlValue());  // not the earlier run's value
}

TEST_F(SqliteConnectionTest, AStatementPreparedBeforeASchemaChangeReadsTheNewSchema) {
  const QString all = QStringLiteral("SELECT * FROM t");
  connection.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (1, 'one')"));
  EXPECT_EQ(connection.select(all).front().columns().size(), 2);
  // The star was expanded to two columns when the statement was prepared; the next run must list
  // three.
  connection.execute(QStringLiteral("ALTER TABLE t ADD COLUMN tempo INTEGER DEFAULT 90"));
  const ResultRow row = connection.select(all).front();
  EXPECT_EQ(row.at(QStringLiteral("tempo")), SqlValue(90));
  connection.execute(QStringLiteral("DROP TABLE t"));
  EXPECT_THROW(connection.select(all), SqliteError);
}

TEST_F(SqliteConnectionTest, ARunHoldsNoLockOnceItEnded) {
  connection.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (1, 'one')"));
  EXPECT_EQ(count(), 1);
  SqliteConnection other;
  other.open(dir.file(QStringLiteral("library.db")));
  // BEGIN EXCLUSIVE fails while another connection still holds a read lock, so an unfinished
  // count() above would make this throw.
  other.executeScript(QStringLiteral("BEGIN EXCLUSIVE; DELETE FROM t; COMMIT;"));
  EXPECT_EQ(count(), 0);
}

TEST_F(SqliteConnectionTest, ManyDistinctStatementsAndAReopenStillRun) {
  for (int i = 0; i < 200; ++i) {
    // The key is written into the text, which makes 200 different statements; the name is bound.
    connection.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (%1, ?)").arg(i), {QString::number(i)});
  }
  EXPECT_EQ(count(), 200);
  connection.close();
  // count() ran before the close with the same text, so the reopened connection must not use a
  // statement of the closed one.
  connection.open(dir.file(QStringLiteral("library.db")));
  EXPECT_EQ(count(), 200);
}

}  // namespace
