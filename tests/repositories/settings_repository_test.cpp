/*
 * Tests the settings repository where the database shows through: the rows left behind, the
 * statements sent, and how writes behave in a transaction that fails. The second suite covers
 * string sets kept as a JSON array under one key, which are read and extended through the same
 * repository. A repository made from db() works on its own, while one made from a DatabaseBinding
 * joins the running transaction. Statement tests call startTrace after seeding, so the trace holds
 * just the call under test.
 */
#include "repositories/settings_repository.h"

#include "core/errors.h"
#include "db/sqlite_errors.h"
#include "fakes/library_database_fixture.h"
#include "repositories/settings_string_set.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class SettingsRepositoryTest : public LibraryDatabaseTest {
 protected:
  DriftSettingsRepository settings() { return DriftSettingsRepository(db()); }
  void store(const QString& key, const QString& value) { runTask(settings().set(key, value)); }
  // Counts in the table itself, so a duplicate row that get would not reveal is seen.
  qint64 rowsOf(const QString& key) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key = ?"), {key});
  }
};

TEST_F(SettingsRepositoryTest, GetIntReadsOnlyDecimalIntegers) {
  // Text that is not a whole decimal number gives no value, the same answer as for a missing row.
  // "12.5" is refused, not cut to 12.
  const struct {
    std::optional<QString> stored;
    std::optional<qint64> expected;
  } cases[] = {
      {QStringLiteral("12"), 12},
      {QStringLiteral("-7"), -7},
      {QStringLiteral("12.5"), std::nullopt},
      {QStringLiteral("abc"), std::nullopt},
      {QStringLiteral(""), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or(QStringLiteral("<no row>")).toStdString());
    // The cases share one key. Without the delete, the case with no row would read what the case
    // before it stored.
    exec(QStringLiteral("DELETE FROM settings WHERE key = 'n'"));
    if (c.stored) store(QStringLiteral("n"), *c.stored);
    EXPECT_EQ(runTask(settings().getInt(QStringLiteral("n"))), c.expected);
  }
  runTask(settings().setInt(QStringLiteral("n"), 42));
  // The number is kept as its decimal text, the form getInt accepts above.
  EXPECT_EQ(storedSetting(QStringLiteral("n")), QStringLiteral("42"));
}

TEST_F(SettingsRepositoryTest, GetBoolReadsOnlyTrueAndFalse) {
  // The match is exact: neither "True" nor "1" counts as true, and no such text falls back to
  // false.
  const struct {
    std::optional<QString> stored;
    std::optional<bool> expected;
  } cases[] = {
      {QStringLiteral("true"), true},      {QStringLiteral("false"), false}, {QStringLiteral("True"), std::nullopt},
      {QStringLiteral("1"), std::nullopt}, {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or(QStringLiteral("<no row>")).toStdString());
    // Clears the earlier case's value, so the last case really finds no row.
    exec(QStringLiteral("DELETE FROM settings WHERE key = 'b'"));
    if (c.stored) store(QStringLiteral("b"), *c.stored);
    EXPECT_EQ(runTask(settings().getBool(QStringLiteral("b"))), c.expected);
  }
  runTask(settings().setBool(QStringLiteral("b"), false));
  EXPECT_EQ(storedSetting(QStringLiteral("b")), QStringLiteral("false"));
}

TEST_F(SettingsRepositoryTest, SetOnAStoredKeyReplacesTheValueInItsOneRow) {
  EXPECT_EQ(runTask(settings().get(QStringLiteral("k"))), std::nullopt);
  store(QStringLiteral("k"), QStringLiteral("first"));
  store(QStringLiteral("k"), QStringLiteral("second"));
  EXPECT_EQ(runTask(settings().get(QStringLiteral("k"))), QStringLiteral("second"));
  // The second set must reuse the row; a plain insert would leave two.
  EXPECT_EQ(rowsOf(QStringLiteral("k")), 1);
}

TEST_F(SettingsRepositoryTest, GetManyGivesTheStoredKeysFromOneQuery) {
  store(QStringLiteral("b"), QStringLiteral("2"));
  // Started after the store, so its insert does not add to the count below.
  startTrace();
  const SettingsMap found =
      runTask(settings().getMany({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  // The keys without a row, a and c, are left out of the map.
  EXPECT_EQ(found, (SettingsMap{{QStringLiteral("b"), QStringLiteral("2")}}));
  // Three keys are asked for with one statement, not one each.
  EXPECT_EQ(traced.size(), 1);
}

TEST_F(SettingsRepositoryTest, SetAllWritesEveryEntryInMapOrderInOneTransaction) {
  // Gives k2 a row beforehand, so the batch replaces a value as well as adding new ones.
  store(QStringLiteral("k2"), QStringLiteral("old"));
  startTrace();
  runTask(settings().setAll({{QStringLiteral("k3"), QStringLiteral("3")},
                             {QStringLiteral("k1"), QStringLiteral("1")},
                             {QStringLiteral("k2"), QStringLiteral("2")}}));
  QStringList writtenKeys;
  for (qsizetype i = 0; i < traced.size(); ++i) {
    // traced and tracedArgs run in parallel: the same index gives a statement and its arguments.
    // The first argument of each insert is the key.
    if (traced[i].startsWith(QStringLiteral("INSERT"))) writtenKeys << tracedArgs[i].front().toText();
  }
  // The order is the one given, not sorted, which would have been k1, k2, k3.
  EXPECT_EQ(writtenKeys, (QStringList{QStringLiteral("k3"), QStringLiteral("k1"), QStringLiteral("k2")}));
  // BEGIN has to come before the first insert, or that insert would lie outside the transaction.
  EXPECT_TRUE(traced.front().startsWith(QStringLiteral("BEGIN"))) << traced.front().toStdString();
  EXPECT_EQ(runTask(settings().getMany({QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")})),
            (SettingsMap{{QStringLiteral("k1"), QStringLiteral("1")},
                         {QStringLiteral("k2"), QStringLiteral("2")},
                         {QStringLiteral("k3"), QStringLiteral("3")}}));
}

TEST_F(SettingsRepositoryTest, SetAllWritesNothingWhenOneInsertFails) {
  // Makes the middle insert fail: k1 has been written by then and k3 has not. So k1 shows that the
  // batch is undone, and k3 that it does not go on.
  refuseInserts(QStringLiteral("settings"), QStringLiteral("NEW.key = 'k2'"));
  try {
    runTask(settings().setAll({{QStringLiteral("k1"), QStringLiteral("1")},
                               {QStringLiteral("k2"), QStringLiteral("2")},
                               {QStringLiteral("k3"), QStringLiteral("3")}}));
    FAIL() << "setAll succeeded";
  } catch (const SqliteError& e) {
    // Makes sure the error is the one provoked here and not some other database failure.
    EXPECT_TRUE(e.sqliteMessage().contains(QStringLiteral("refused by test"))) << e.what();
  }
  EXPECT_EQ(storedSetting(QStringLiteral("k1")), std::nullopt);
  EXPECT_EQ(storedSetting(QStringLiteral("k3")), std::nullopt);
}

TEST_F(SettingsRepositoryTest, ABoundRepositoryWritesBelongToTheRunningTransaction) {
  // setAll nests as a savepoint: the enclosing failure undoes it too.
  EXPECT_THROW(runTask(db().transaction([this](Transaction& tx) -> QCoro::Task<> {
                 // The binding ties the repository to this transaction, so its writes share the
                 // transaction's fate.
                 const DriftSettingsRepository inTx(DatabaseBinding(db(), tx));
                 auto batch = inTx.setAll({{QStringLiteral("k1"), QStringLiteral("1")}});
                 co_await batch;
                 // A single set after the finished batch: both kinds of write must vanish when the
                 // exception ends the transaction.
                 co_await inTx.set(QStringLiteral("k2"), QStringLiteral("2"));
                 throw StateError(QStringLiteral("caller gave up"));
               })),
               StateError);
  EXPECT_EQ(storedSetting(QStringLiteral("k1")), std::nullopt);
  EXPECT_EQ(storedSetting(QStringLiteral("k2")), std::nullopt);

  // The same batch again, now with a callback that returns normally. It shows that the missing
  // rows above came from the rollback and not from a bound batch that never writes.
  runTask(db().transaction([this](Transaction& tx) -> QCoro::Task<> {
    const DriftSettingsRepository inTx(DatabaseBinding(db(), tx));
    auto batch = inTx.setAll({{QStringLiteral("k1"), QStringLiteral("1")}});
    co_await batch;
    // The transaction sees its own write before it commits.
    EXPECT_EQ(co_await inTx.get(QStringLiteral("k1")), QStringLiteral("1"));
  }));
  EXPECT_EQ(storedSetting(QStringLiteral("k1")), QStringLiteral("1"));
}

// Adds nothing to the fixture; a type of its own gives the string-set tests their own suite name.
class SettingsStringSetTest : public SettingsRepositoryTest {};

TEST_F(SettingsStringSetTest, ReadsOnlyTheStringsOfAStoredArray) {
  // Anything that is not an array reads as empty. Within an array, other types are skipped and
  // repeats are dropped at their later places, so b, null, a, b gives b and then a.
  const struct {
    std::optional<QString> stored;
    QStringList expected;
  } cases[] = {
      {std::nullopt, {}},
      {QStringLiteral(""), {}},
      {QStringLiteral("not json"), {}},
      {QStringLiteral("{\"a\":1}"), {}},
      {QStringLiteral("[1,\"a\",\"a\"]"), {QStringLiteral("a")}},
      {QStringLiteral("[\"b\",null,\"a\",\"b\"]"), {QStringLiteral("b"), QStringLiteral("a")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or(QStringLiteral("<no row>")).toStdString());
    exec(QStringLiteral("DELETE FROM settings WHERE key = 'set'"));
    if (c.stored) store(QStringLiteral("set"), *c.stored);
    EXPECT_EQ(runTask(readSettingsStringSet(settings(), QStringLiteral("set"))), c.expected);
  }
}

TEST_F(SettingsStringSetTest, AddingANewMemberAppendsItCompactly) {
  store(QStringLiteral("set"), QStringLiteral("[\"a\"]"));
  EXPECT_TRUE(runTask(addToSettingsStringSet(settings(), QStringLiteral("set"), QStringLiteral("b"))));
  // The new member goes to the end, and the array is written without blanks.
  EXPECT_EQ(storedSetting(QStringLiteral("set")), QStringLiteral("[\"a\",\"b\"]"));
}

TEST_F(SettingsStringSetTest, AddingAMemberAgainWritesNothing) {
  // The blank and the number would both be at risk in a rewrite, so finding this exact text again
  // shows that the value was left alone.
  const QString stored = QStringLiteral("[\"a\", 1]");
  store(QStringLiteral("set"), stored);
  startTrace();
  // False means that the member was already there.
  EXPECT_FALSE(runTask(addToSettingsStringSet(settings(), QStringLiteral("set"), QStringLiteral("a"))));
  EXPECT_EQ(storedSetting(QStringLiteral("set")), stored);
  EXPECT_TRUE(traced.filter(QStringLiteral("INSERT")).isEmpty()) << traced.join(u'\n').toStdString();
}

TEST_F(SettingsStringSetTest, AddingUnderAnUnreadableValueReplacesIt) {
  // The closing brace is missing, so this does not parse. The add starts from an empty set, and
  // the old text is lost.
  store(QStringLiteral("set"), QStringLiteral("{\"a\":1"));
  EXPECT_TRUE(runTask(addToSettingsStringSet(settings(), QStringLiteral("set"), QStringLiteral("b"))));
  EXPECT_EQ(storedSetting(QStringLiteral("set")), QStringLiteral("[\"b\"]"));
}

TEST_F(SettingsStringSetTest, ConcurrentAddsToOneKeyBothSurvive) {
  // Both adds are created before either is run to its end. If each read the empty set before the
  // other had written, the later write would leave a single member. Reading and writing must
  // therefore be one step as seen by other adds.
  auto first = addToSettingsStringSet(settings(), QStringLiteral("set"), QStringLiteral("x"));
  auto second = addToSettingsStringSet(settings(), QStringLiteral("set"), QStringLiteral("y"));
  EXPECT_TRUE(runTask(std::move(first)));
  EXPECT_TRUE(runTask(std::move(second)));
  // The adds also take effect in the order they were created: x, then y.
  EXPECT_EQ(storedSetting(QStringLiteral("set")), QStringLiteral("[\"x\",\"y\"]"));
}

TEST_F(SettingsStringSetTest, ABoundAddRollsBackWithTheEnclosingTransaction) {
  EXPECT_THROW(runTask(db().transaction([this](Transaction& tx) -> QCoro::Task<> {
                 const DriftSettingsRepository inTx(DatabaseBinding(db(), tx));
                 // True because the set was empty; the write is pending in the transaction.
                 EXPECT_TRUE(co_await addToSettingsStringSet(inTx, QStringLiteral("set"), QStringLiteral("x")));
                 // False because the bound repository reads the transaction's own pending write.
                 EXPECT_FALSE(co_await addToSettingsStringSet(inTx, QStringLiteral("set"), QStringLiteral("x")));
                 throw StateError(QStringLiteral("caller gave up"));
               })),
               StateError);
  // The rollback removes the row altogether and does not leave an empty array.
  EXPECT_EQ(storedSetting(QStringLiteral("set")), std::nullopt);
}

}  // namespace
