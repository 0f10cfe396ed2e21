/*
 * Listens to watched queries on a file database and counts what arrives. A watch runs once when
 * listened to and again after a commit that wrote a table it names, so tests that write wait for
 * the first emission before acting. Emissions records results and errors separately, pumpUntil
 * waits for something that must come, and settle gives a surplus re-run the chance to show itself.
 */
#include "core/errors.h"
#include "db/sqlite_errors.h"
#include "db_test_support.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Every emission of one listener of a watched query.
struct Emissions {
  QList<QList<qint64>> values;
  QStringList errors;
  // The callbacks hold a pointer to this object, so it must outlive the subscription; the tests
  // declare it first, which destroys it last.
  Observer<QList<ResultRow>> observer() {
    return {[this](const QList<ResultRow>& rows) { values << integers(rows); },
            [this](std::exception_ptr e) { errors << describeException(e); },
            {}};
  }
};

class Watches : public ::testing::Test {
 protected:
  void SetUp() override { db = openTestDatabase(dir.file(QStringLiteral("test.sqlite"))); }

  Stream<QList<ResultRow>> watchT() const {
    return db->watch(QStringLiteral("SELECT n FROM t ORDER BY id"), {}, {QStringLiteral("t")});
  }
  // Returns once every re-run asked for so far has delivered: a statement
  // sent now runs after them.
  void settle() { runTask(db->select(QStringLiteral("SELECT 1"))); }

  // Declared before db, so the database is destroyed before its directory.
  TempDir dir;
  std::unique_ptr<Database> db;
};

using Action = std::function<QCoro::Task<>(Database&)>;

// Writes table `table`, declaring it when `declare` holds.
QCoro::Task<StatementResult> insertInto(const QueryExecutor& on, const QString& table, int n, bool declare = true) {
  // An empty list declares nothing, so watchers of the table aren't told of the write.
  return insertRow(on, n, table, declare ? QStringList(table) : QStringList());
}

}  // namespace

TEST_F(Watches, EmitOnListenAndAfterADeclaredWrite) {
  Emissions got;
  auto sub = watchT().listen(got.observer());
  pumpUntil([&] { return got.values.size() == 1; });
  EXPECT_EQ(got.values.first(), QList<qint64>{});
  runTask(insertInto(*db, QStringLiteral("t"), 7));
  pumpUntil([&] { return got.values.size() == 2; });
  EXPECT_EQ(got.values.last(), QList<qint64>{7});
  EXPECT_TRUE(got.errors.isEmpty());
}

TEST_F(Watches, RunAgainOnceAfterEachCommitThatWroteTheirTable) {
  struct Case {
    const char* name;
    Action action;
    // Emissions expected after the one that listening itself brings.
    int reruns;
  };
  const Case cases[] = {
      {"three writes in one transaction",
       [](Database& db) {
         return db.transaction([](Transaction& tx) -> QCoro::Task<> {
           for (int i = 0; i < 3; ++i) co_await insertInto(tx, QStringLiteral("t"), i);
         });
       },
       1},
      {"a rolled-back transaction",
       [](Database& db) -> QCoro::Task<> {
         try {
           co_await db.transaction([](Transaction& tx) -> QCoro::Task<> {
             co_await insertInto(tx, QStringLiteral("t"), 1);
             throw StateError(QStringLiteral("undo"));
           });
         } catch (const StateError&) {
         }
       },
       0},
      {"a rolled-back savepoint inside a committed transaction",
       [](Database& db) {
         return db.transaction([](Transaction& tx) -> QCoro::Task<> {
           // This write gives the outer transaction something to commit, so the silence on t comes
           // from the rolled-back savepoint alone.
           co_await insertInto(tx, QStringLiteral("other"), 1);
           try {
             co_await tx.transaction([](Transaction& inner) -> QCoro::Task<> {
               co_await insertInto(inner, QStringLiteral("t"), 1);
               throw StateError(QStringLiteral("undo"));
             });
           } catch (const StateError&) {
           }
         });
       },
       0},
      {"a write to another table",
       [](Database& db) -> QCoro::Task<> { co_await insertInto(db, QStringLiteral("other"), 1); }, 0},
      {"an undeclared custom statement",
       [](Database& db) -> QCoro::Task<> { co_await insertInto(db, QStringLiteral("t"), 1, false); }, 0},
      {"two declared statements outside a transaction",
       [](Database& db) -> QCoro::Task<> {
         co_await insertInto(db, QStringLiteral("t"), 1);
         co_await insertInto(db, QStringLiteral("t"), 2);
       },
       2},
      {"an upsert",
       [](Database& db) -> QCoro::Task<> {
         // No table list is passed here, so the re-run has to follow from the table argument
         // itself.
         auto upsert = db.upsert(QStringLiteral("t"), QStringLiteral("id"),
                                 {{QStringLiteral("id"), 1}, {QStringLiteral("n"), 5}});
         co_await upsert;
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the rows left by the case before. It runs before listening, so it can't add an
    // emission.
    runTask(db->customStatement(QStringLiteral("DELETE FROM t")));
    Emissions got;
    auto sub = watchT().listen(got.observer());
    pumpUntil([&] { return got.values.size() == 1; });
    runTask(c.action(*db));
    settle();
    EXPECT_EQ(got.values.size(), 1 + c.reruns);
    // Without a re-run the last emission may be out of date: after the undeclared write it is
    // still empty while t holds 1.
    if (c.reruns > 0) {
      EXPECT_EQ(got.values.last(), integers(runTask(db->select(QStringLiteral("SELECT n FROM t ORDER BY id")))));
    }
  }
}

TEST_F(Watches, DeliverNothingOnceTheSubscriptionIsGone) {
  Emissions got;
  auto sub = watchT().listen(got.observer());
  pumpUntil([&] { return got.values.size() == 1; });
  // Resumes in the event that reports the write, which is also the one that
  // sends the re-run: the re-run is on its way when the handle goes.
  auto writeThenCancel = [](Database& db, Subscription& subscription) -> QCoro::Task<> {
    co_await insertInto(db, QStringLiteral("t"), 1);
    subscription = Subscription();
  };
  runTask(writeThenCancel(*db, sub));
  settle();
  EXPECT_EQ(got.values.size(), 1);

  Emissions late;
  {
    auto gone = watchT().listen(late.observer());  // cancelled before its first run arrives
  }
  // Gives the cancelled first run time to finish, so that an emission from it would be seen here.
  settle();
  EXPECT_TRUE(late.values.isEmpty());
}

TEST_F(Watches, AFailingRunArrivesAsTheStreamsError) {
  Emissions got;
  auto sub = db->watch(QStringLiteral("SELECT n FROM missing"), {}, {QStringLiteral("missing")}).listen(got.observer());
  pumpUntil([&] { return got.errors.size() == 1; });
  // The text is SQLite's own, looked for inside the described error; watch itself accepted the
  // unknown table.
  EXPECT_TRUE(got.errors.first().contains(QStringLiteral("no such table")));
  EXPECT_TRUE(got.values.isEmpty());
}

TEST_F(Watches, ListeningAfterCloseFailsWithTheStateError) {
  runTask(db->close());
  Emissions got;
  auto sub = watchT().listen(got.observer());
  // Neither watch nor listen throws on a closed database; the failure comes through the error
  // callback.
  pumpUntil([&] { return got.errors.size() == 1; });
  EXPECT_EQ(got.errors.first(), QStringLiteral("Can't re-open a database after closing it."));
}
