/*
 * Runs transactions on a test database and compares two results: the rows left in t and the
 * statements the fixture traced. runTask drives each task to its end. Actions write through the
 * Transaction handle they are given, while helpers that take an executor also accept the database
 * itself, which reads from outside. Reading rows is traced too, so checks on the last statement or
 * the trace's length come before committed().
 */
#include "core/errors.h"
#include "db_test_support.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

class Transactions : public TracedDatabaseTest {
 protected:
  QList<qint64> committed() { return integers(runTask(db->select(QStringLiteral("SELECT n FROM t ORDER BY id")))); }
};

QCoro::Task<StatementResult> write(const QueryExecutor& on, int n) { return insertRow(on, n); }

QCoro::Task<qint64> count(const QueryExecutor& on) {
  const auto rows = co_await on.select(QStringLiteral("SELECT count(*) AS c FROM t"));
  co_return rows.at(0).at(QStringLiteral("c")).toInt();
}

// The message of the failure `task` ends with, or "" when it succeeds.
template <class T>
QString failureMessageOf(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (const QvError& e) {
    // Exceptions that aren't a QvError escape into the test. A failure with an empty message can't
    // be told from success.
    return e.message();
  }
  return {};
}

// `what` is taken by value because the coroutine suspends below, and a reference could outlive the
// caller's string. Both pointers must stay valid until the task ends.
QCoro::Task<> appendRows(QStringList* log, QString what, const Database* database) {
  auto read = count(*database);
  const qint64 rows = co_await read;
  *log << what + QStringLiteral(" saw %1").arg(rows);
}

// Work for after a commit that logs `what` with the rows of t it reads on
// the database itself.
Transaction::AfterCommit logRows(QStringList* log, QString what, const Database* database) {
  // The lambda isn't a coroutine itself: it only passes its captures to appendRows, which keeps
  // its own copies, so the task doesn't depend on the lambda still existing.
  return [log, what, database]() -> QCoro::Task<> { return appendRows(log, what, database); };
}

}  // namespace

TEST_F(Transactions, CommitsAndYieldsTheResultAfterCommit) {
  const QString label = QStringLiteral("captured");
  const int result = runTask(db->transaction([this, label](Transaction& tx) -> QCoro::Task<int> {
    co_await write(tx, 1);
    co_await write(tx, 2);
    // Captures are still alive after suspension: the action is kept.
    EXPECT_EQ(label, QStringLiteral("captured"));
    EXPECT_EQ(trace.sql.filter(QStringLiteral("COMMIT")).size(), 0);
    co_return 42;
  }));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(trace.sql.first(), QStringLiteral("BEGIN"));
  EXPECT_EQ(trace.sql.last(), QStringLiteral("COMMIT"));
  EXPECT_EQ(committed(), (QList<qint64>{1, 2}));
}

TEST_F(Transactions, AFailureRollsBackAndIsRethrownUnchanged) {
  try {
    runTask(db->transaction([](Transaction& tx) -> QCoro::Task<> {
      co_await write(tx, 1);
      co_await write(tx, 2);
      throw ArgumentError(QStringLiteral("bad chart"));
    }));
    FAIL() << "no error";
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("bad chart"));
  }
  EXPECT_EQ(trace.sql.last(), QStringLiteral("ROLLBACK"));
  EXPECT_TRUE(committed().isEmpty());
}

TEST_F(Transactions, AFailedNestedTransactionUndoesOnlyItsOwnWrites) {
  runTask(db->transaction([](Transaction& tx) -> QCoro::Task<> {
    co_await write(tx, 1);  // A
    try {
      co_await tx.transaction([](Transaction& inner) -> QCoro::Task<> {
        co_await write(inner, 2);  // B
        throw StateError(QStringLiteral("inner failed"));
      });
    } catch (const StateError&) {
    }
    co_await write(tx, 3);  // C
  }));
  EXPECT_EQ(committed(), (QList<qint64>{1, 3}));
  EXPECT_TRUE(trace.sql.contains(QStringLiteral("SAVEPOINT qv_sp_2")));
  // In SQLite, ROLLBACK TO leaves the savepoint open, so RELEASE has to follow to remove it.
  EXPECT_TRUE(trace.sql.contains(QStringLiteral("ROLLBACK TO qv_sp_2; RELEASE qv_sp_2")));
}

TEST_F(Transactions, AnOuterFailureUndoesTheCommittedInnerTransaction) {
  EXPECT_EQ(failureMessageOf(db->transaction([](Transaction& tx) -> QCoro::Task<> {
              // The inner success only releases a savepoint; its row still depends on the outer
              // COMMIT, which never comes.
              co_await tx.transaction([](Transaction& inner) -> QCoro::Task<> { co_await write(inner, 1); });
              co_await write(tx, 2);
              throw StateError(QStringLiteral("outer failed"));
            })),
            QStringLiteral("outer failed"));
  EXPECT_TRUE(committed().isEmpty());
}

TEST_F(Transactions, ThreeLevelsNest) {
  const int depth = runTask(db->transaction([](Transaction& one) -> QCoro::Task<int> {
    co_await write(one, 1);
    const int inner = co_await one.transaction([](Transaction& two) -> QCoro::Task<int> {
      co_await write(two, 2);
      try {
        co_await two.transaction([](Transaction& three) -> QCoro::Task<> {
          co_await write(three, 3);
          throw StateError(QStringLiteral("third failed"));
        });
      } catch (const StateError&) {
      }
      // A failed third level must leave the second one usable: 3 is undone, then 4 is written in a
      // new nested transaction, leaving 1, 2 and 4.
      co_await two.transaction([](Transaction& three) -> QCoro::Task<> { co_await write(three, 4); });
      co_return 3;
    });
    co_return inner;
  }));
  EXPECT_EQ(depth, 3);
  EXPECT_EQ(committed(), (QList<qint64>{1, 2, 4}));
  EXPECT_TRUE(trace.sql.contains(QStringLiteral("SAVEPOINT qv_sp_3")));
}

TEST_F(Transactions, OthersWaitForTheRunningTransactionAndNeverNestIntoIt) {
  auto running = db->transaction([](Transaction& tx) -> QCoro::Task<> {
    co_await write(tx, 1);
    // The pause keeps the transaction open while the two tasks below are issued, so both have to
    // queue behind it.
    co_await QCoro::sleepFor(50ms);
    co_await write(tx, 2);
  });
  auto plainCount = count(*db);
  auto second = db->transaction([](Transaction& tx) -> QCoro::Task<qint64> {
    const qint64 seen = co_await count(tx);
    co_await write(tx, 3);
    co_return seen;
  });
  // Both see 2: the plain count waits for the first COMMIT, and the second transaction counts
  // before its own insert of 3.
  EXPECT_EQ(runTask(std::move(plainCount)), 2);
  EXPECT_EQ(runTask(std::move(second)), 2);
  runTask(std::move(running));
  // The full order rules out interleaving, and a second BEGIN instead of a SAVEPOINT shows that
  // the other transaction was not nested.
  EXPECT_EQ(trace.sql, (QStringList{QStringLiteral("BEGIN"), QStringLiteral("INSERT INTO t (n) VALUES (?)"),
                                    QStringLiteral("INSERT INTO t (n) VALUES (?)"), QStringLiteral("COMMIT"),
                                    QStringLiteral("SELECT count(*) AS c FROM t"), QStringLiteral("BEGIN"),
                                    QStringLiteral("SELECT count(*) AS c FROM t"),
                                    QStringLiteral("INSERT INTO t (n) VALUES (?)"), QStringLiteral("COMMIT")}));
}

TEST_F(Transactions, AHandleUsedAfterItsTransactionEndedRunsNothing) {
  std::optional<Transaction> kept;
  runTask(db->transaction([&kept](Transaction& tx) -> QCoro::Task<> {
    kept = tx;
    co_await write(tx, 1);
  }));
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->isActive());
  const qsizetype traced = trace.sql.size();
  // The task argument is evaluated before failureMessageOf enters its try block, so the error has
  // to arrive through the task. afterCommit below is expected to throw from the call itself.
  EXPECT_EQ(failureMessageOf(write(*kept, 2)), QStringLiteral("This transaction has already ended."));
  EXPECT_EQ(failureMessageOf(kept->transaction([](Transaction&) -> QCoro::Task<> { co_return; })),
            QStringLiteral("This transaction has already ended."));
  EXPECT_THROW(kept->afterCommit([]() -> QCoro::Task<> { co_return; }), StateError);
  EXPECT_EQ(trace.sql.size(), traced);
  EXPECT_EQ(committed(), (QList<qint64>{1}));
}

TEST_F(Transactions, WorkAfterCommitRunsInOrderAfterTheOutermostCommitUnlessARollbackDropsIt) {
  QStringList log;
  const Database* database = db.get();
  runTask(db->transaction([&log, database](Transaction& tx) -> QCoro::Task<> {
    tx.afterCommit(logRows(&log, QStringLiteral("outer"), database));
    co_await tx.transaction([&log, &database](Transaction& kept) -> QCoro::Task<> {
      kept.afterCommit(logRows(&log, QStringLiteral("kept"), database));
      co_await write(kept, 1);
    });
    try {
      co_await tx.transaction([&log, &database](Transaction& dropped) -> QCoro::Task<> {
        dropped.afterCommit(logRows(&log, QStringLiteral("dropped"), database));
        co_await write(dropped, 2);
        throw StateError(QStringLiteral("inner failed"));
      });
    } catch (const StateError&) {
    }
    co_await write(tx, 3);
    // The nested transaction has already succeeded here, yet its work must still be waiting for
    // the outermost commit.
    EXPECT_TRUE(log.isEmpty());
  }));
  // The rows are 1 and 3, as the write of 2 was rolled back together with its logging, so each
  // count is 2. The log is complete once runTask returns, so the transaction's task also covers
  // this work.
  EXPECT_EQ(log, (QStringList{QStringLiteral("outer saw 2"), QStringLiteral("kept saw 2")}));

  log.clear();
  EXPECT_EQ(failureMessageOf(db->transaction([&log, database](Transaction& tx) -> QCoro::Task<> {
              co_await tx.transaction([&log, &database](Transaction& inner) -> QCoro::Task<> {
                inner.afterCommit(logRows(&log, QStringLiteral("inner"), database));
                co_return;
              });
              throw StateError(QStringLiteral("outer failed"));
            })),
            QStringLiteral("outer failed"));
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(Transactions, WorkIssuedWithoutAwaitingStillBelongsToTheTransaction) {
  EXPECT_EQ(failureMessageOf(db->transaction([](Transaction& tx) -> QCoro::Task<> {
              (void)write(tx, 1);
              (void)tx.transaction([](Transaction& inner) -> QCoro::Task<> { co_await write(inner, 2); });
              (void)write(tx, 3);  // held until the nested transaction ended
              throw StateError(QStringLiteral("undo all"));
              // Unreachable, but needed: with no co_await in the body, this keyword is what makes
              // the lambda a coroutine, so that the throw ends up in its task.
              co_return;
            })),
            QStringLiteral("undo all"));
  // Rows 1, 2 and 3 are all gone, so neither the nested write nor the one held behind it ran on
  // its own after the rollback.
  EXPECT_TRUE(committed().isEmpty());
}
