/*
 * Exercises the asynchronous database interface: statements are issued as tasks, run on a worker
 * thread and awaited from the UI thread. The tests drive the tasks to their end with runTask, then
 * compare both the stored rows and the trace of SQL and arguments that the fixture records. They
 * cover issue order, threads, value binding, errors, refused calls, upserts and repeated
 * statements. Those that look into the trace depend on how many statements ran before, so an extra
 * query in them can shift what they find.
 */
#include "core/errors.h"
#include "db/sqlite_errors.h"
#include "db_test_support.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QThread>

using namespace qv;
using namespace qv::test;

namespace {

class QueryLayer : public TracedDatabaseTest {};

// Appends one flag after each of six awaits: insert, select, upsert, transaction, a failing select
// and close. The caller expects six times true, so adding an await here means changing that count
// too.
QCoro::Task<QList<bool>> resumeThreads(Database& db) {
  QList<bool> onUiThread;
  const auto ui = QCoreApplication::instance()->thread();
  co_await insertRow(db, 1);
  onUiThread << (QThread::currentThread() == ui);
  co_await db.select(QStringLiteral("SELECT n FROM t"));
  onUiThread << (QThread::currentThread() == ui);
  auto upsert =
      db.upsert(QStringLiteral("t"), QStringLiteral("id"), {{QStringLiteral("id"), 1}, {QStringLiteral("n"), 2}});
  co_await upsert;
  onUiThread << (QThread::currentThread() == ui);
  co_await db.transaction([](Transaction& tx) -> QCoro::Task<> { co_await tx.select(QStringLiteral("SELECT 1")); });
  onUiThread << (QThread::currentThread() == ui);
  // A failed statement resumes the coroutine by throwing. The flag is taken after the handler, so
  // it tells on which thread the error arrived.
  try {
    co_await db.select(QStringLiteral("SELECT * FROM missing"));
  } catch (const SqliteError&) {
  }
  onUiThread << (QThread::currentThread() == ui);
  // Close comes last because the awaits before it need an open database.
  co_await db.close();
  onUiThread << (QThread::currentThread() == ui);
  co_return onUiThread;
}

}  // namespace

TEST_F(QueryLayer, StatementsIssuedWithoutAwaitingRunInIssueOrder) {
  // The tasks are kept in the vector without being awaited, so nothing but the order of issue puts
  // the inserts in sequence.
  std::vector<QCoro::Task<StatementResult>> inserts;
  for (int i = 0; i < 100; ++i) {
    inserts.push_back(insertRow(*db, i));
  }
  // Issued after the hundred inserts, this select has to see all their rows, with n running from 0
  // to 99.
  const auto rows = runTask(db->select(QStringLiteral("SELECT n FROM t ORDER BY id")));
  QList<qint64> expected;
  for (int i = 0; i < 100; ++i) expected << i;
  EXPECT_EQ(integers(rows), expected);
}

TEST_F(QueryLayer, WorkRunsOnTheWorkerAndEveryAwaitResumesOnTheUiThread) {
  // Shared between the test and the hook, so the pointer stays valid for as long as either holds
  // it.
  auto workerThread = std::make_shared<QThread*>(nullptr);
  db = openTestDatabase(
      dir.file(QStringLiteral("threads.sqlite")), testSchema(),
      ConnectionOptions{{}, {}, [workerThread](SqliteConnection&) { *workerThread = QThread::currentThread(); }, {}});
  EXPECT_EQ(runTask(resumeThreads(*db)), QList<bool>(6, true));
  // Checked first because a null pointer also differs from the UI thread, so the next check would
  // pass even if the hook had not run.
  ASSERT_NE(*workerThread, nullptr);
  EXPECT_NE(*workerThread, QCoreApplication::instance()->thread());
}

TEST_F(QueryLayer, ValuesAreBoundAndRoundTripExactly) {
  // Pasted into the SQL, the quote in this text would end the literal and the rest would run as
  // SQL; bound, it is plain text.
  const QString hostile = QStringLiteral("Robert'); DROP TABLE t; --");
  // Each value has something a careless conversion loses: a leading byte order mark, characters
  // outside ASCII, a zero byte inside a blob (hence the explicit length 3), a fraction, an integer
  // beyond 32 bits and NULL.
  const QList<SqlValue> values{
      SqlValue(hostile),
      SqlValue(QStringLiteral("\uFEFFleading byte order mark")),
      SqlValue(QStringLiteral("Grüße ♯ 😀")),
      SqlValue(QByteArray("\x00\x01\xFF", 3)),
      SqlValue(2.5),
      SqlValue(qint64(1) << 53),
      SqlValue(),
  };
  for (const auto& value : values) {
    runTask(db->customStatement(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {value}, {QStringLiteral("t")}));
  }
  const auto rows = runTask(db->select(QStringLiteral("SELECT v FROM t ORDER BY id")));
  ASSERT_EQ(rows.size(), values.size());
  for (qsizetype i = 0; i < values.size(); ++i) {
    EXPECT_EQ(rows[i].at(QStringLiteral("v")), values[i]) << values[i].debugText().toStdString();
  }

  // The values must show up in the recorded arguments and not in the recorded SQL, which proves
  // they were bound.
  for (const auto& sql : trace.sql) EXPECT_FALSE(sql.contains(QStringLiteral("Robert"))) << sql.toStdString();
  EXPECT_EQ(trace.args.first(), SqlArgs{SqlValue(hostile)});
}

TEST_F(QueryLayer, AFailureIsASqliteErrorWithTheSqlButNotTheValues) {
  // Takes key 7, so that the same insert below breaks the primary key.
  runTask(db->customStatement(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {7, u"secret"}));
  try {
    runTask(db->customStatement(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {7, u"secret"}));
    FAIL() << "no error";
  } catch (const SqliteError& e) {
    EXPECT_EQ(e.primaryCode(), 19);     // SQLITE_CONSTRAINT
    // The extended code carries the primary one in its low byte: 1555 = 6 * 256 + 19.
    EXPECT_EQ(e.extendedCode(), 1555);  // SQLITE_CONSTRAINT_PRIMARYKEY
    EXPECT_EQ(e.sql(), QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"));
    EXPECT_FALSE(e.message().contains(QStringLiteral("secret")));
  }
}

// Three refusals: a second statement after the semicolon, a placeholder without a value, and two
// values for one placeholder. They are ArgumentError, not SqliteError.
TEST_F(QueryLayer, RefusesMoreThanOneStatementOrMismatchedValues) {
  EXPECT_THROW(runTask(db->customStatement(QStringLiteral("DELETE FROM t; DELETE FROM other"))), ArgumentError);
  EXPECT_THROW(runTask(db->customStatement(QStringLiteral("INSERT INTO t (n) VALUES (?)"))), ArgumentError);
  EXPECT_THROW(runTask(db->select(QStringLiteral("SELECT ?"), {1, 2})), ArgumentError);
}

TEST_F(QueryLayer, UpsertUpdatesOnlyTheGivenColumnsOfAnExistingKey) {
  runTask(db->upsert(QStringLiteral("t"), QStringLiteral("id"),
                     {{QStringLiteral("id"), 1}, {QStringLiteral("n"), 10}, {QStringLiteral("name"), u"first"}}));
  runTask(
      db->upsert(QStringLiteral("t"), QStringLiteral("id"), {{QStringLiteral("id"), 1}, {QStringLiteral("n"), 20}}));
  const auto rows = runTask(db->select(QStringLiteral("SELECT id, n, name FROM t")));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].at(QStringLiteral("n")), SqlValue(20));
  EXPECT_EQ(rows[0].at(QStringLiteral("name")), SqlValue(u"first"));  // not given: kept
  // The select above is the last entry of the trace, so the upsert is the one before it. The key
  // column is in the insert list but not among the updated columns.
  EXPECT_EQ(trace.sql.at(trace.sql.size() - 2),
            QStringLiteral("INSERT INTO \"t\" (\"id\", \"n\") VALUES (?, ?) ON CONFLICT (\"id\") "
                           "DO UPDATE SET \"n\" = excluded.\"n\""));
  // Without a value for the key column there is nothing to find the existing row by, so the call
  // is refused.
  EXPECT_THROW(runTask(db->upsert(QStringLiteral("t"), QStringLiteral("id"), {{QStringLiteral("n"), 1}})),
               ArgumentError);
}

// Statements of upserts are kept per shape: one met again, or the same
// columns in another order, still binds every value to the column it names.
TEST_F(QueryLayer, UpsertsOfShapesMetBeforeWriteTheColumnsTheyName) {
  // The third case repeats the column order of the first, the other two change it. Binding by a
  // remembered position would swap n and name, for instance 11 and b in the second case.
  const QString id = QStringLiteral("id"), n = QStringLiteral("n"), name = QStringLiteral("name");
  const QList<std::pair<ColumnValues, std::pair<int, QString>>> cases = {
      {{{id, 1}, {n, 10}, {name, u"a"}}, {10, QStringLiteral("a")}},
      {{{id, 1}, {name, u"b"}, {n, 11}}, {11, QStringLiteral("b")}},
      {{{id, 1}, {n, 12}, {name, u"c"}}, {12, QStringLiteral("c")}},
      {{{name, u"d"}, {id, 1}, {n, 13}}, {13, QStringLiteral("d")}},
  };
  for (const auto& [values, expected] : cases) {
    runTask(db->upsert(QStringLiteral("t"), id, values));
    const auto rows = runTask(db->select(QStringLiteral("SELECT n, name FROM t WHERE id = 1")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].at(n), SqlValue(expected.first));
    EXPECT_EQ(rows[0].at(name), SqlValue(expected.second));
  }
  // A shape met with another key column is another statement.
  runTask(db->upsert(QStringLiteral("t"), id, {{id, 2}, {n, 1}}));
  // The same columns as the call before, but the key is now name, which has no value here. A
  // statement looked up by its columns alone would be found and run instead of refused.
  EXPECT_THROW(runTask(db->upsert(QStringLiteral("t"), name, {{id, 2}, {n, 1}})), ArgumentError);
}

TEST_F(QueryLayer, ExecuteEachRunsOneStatementPerValuesListInOrderAndStopsAtAFailure) {
  const QString insert = QStringLiteral("INSERT INTO t (id, n) VALUES (?, ?)");
  // Whatever the trace holds up to and including this query is cleared next, so the exact
  // comparisons below see executeEach alone.
  runTask(db->select(QStringLiteral("SELECT 1")));
  trace.sql.clear();
  trace.args.clear();
  // An empty list of values runs no statement and reports 0.
  EXPECT_EQ(runTask(db->executeEach(insert, {})), 0);
  EXPECT_TRUE(trace.sql.isEmpty());

  EXPECT_EQ(runTask(db->executeEach(insert, {{1, 10}, {2, 20}, {3, 30}}, {QStringLiteral("t")})), 3);
  EXPECT_EQ(trace.sql, QStringList(3, insert)) << "the trace sees one statement per list";
  EXPECT_EQ(trace.args, (QList<SqlArgs>{{1, 10}, {2, 20}, {3, 30}}));

  // The second list repeats a key: the first row stays (no transaction
  // around it), the third never runs, and the failure reaches the caller.
  EXPECT_THROW(runTask(db->executeEach(insert, {{4, 40}, {1, 11}, {5, 50}})), SqliteError);
  // Key 4 was written before the failure and stays, key 5 was not reached, and row 1 still holds
  // 10 rather than 11.
  const auto rows = runTask(db->select(QStringLiteral("SELECT id, n FROM t ORDER BY id")));
  QList<qint64> ids;
  for (const ResultRow& row : rows) ids << row.at(QStringLiteral("id")).toInt();
  EXPECT_EQ(ids, (QList<qint64>{1, 2, 3, 4}));
  EXPECT_EQ(integers(runTask(db->select(QStringLiteral("SELECT n FROM t WHERE id = 1")))), QList<qint64>{10});
}
