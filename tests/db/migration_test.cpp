/*
 * Checks which migration callbacks run for a new, older, current or newer database file, and what
 * the file holds afterwards. A test prepares a file, opens it with a test schema and forces the
 * opening to finish by awaiting a statement, because a failed opening shows up there and not in
 * the call that opens. Callbacks report through shared objects captured by the schema. What is
 * left on disk after a failure is read with a raw connection once the database has been closed.
 */
#include "core/errors.h"
#include "db/database_messages.h"
#include "db_test_support.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QMutex>
#include <QThread>

using namespace qv;
using namespace qv::test;

namespace {

// What the strategy saw; written on the worker, read by the test afterwards.
struct Calls {
  QMutex mutex;
  QStringList steps;
  QThread* thread = nullptr;
  void add(const QString& step) {
    // Guards both fields while callbacks write. The assertions read them without the lock, so they
    // must stay behind an awaited statement, which runs after the callbacks.
    QMutexLocker lock(&mutex);
    steps << step;
    thread = QThread::currentThread();
  }
};

// A new file has no earlier version, which must stay distinct from a number: it gives "before-open
// none to 3".
QString versionText(const std::optional<int>& v) { return v ? QString::number(*v) : QStringLiteral("none"); }

// A strategy that records its calls; before-open stamps a row, so that the
// first statement can show it ran first.
DatabaseSchema recordingSchema(int version, std::shared_ptr<Calls> calls) {
  DatabaseSchema schema = testSchema();
  schema.version = version;
  // This callback has to create the tables itself: beforeOpen inserts into other, and a new file
  // has no such table until createAll has run.
  schema.migration.onCreate = [calls](Migrator& m) {
    calls->add(QStringLiteral("create"));
    m.createAll();
  };
  schema.migration.onUpgrade = [calls](Migrator&, int from, int to) {
    calls->add(QStringLiteral("upgrade %1 to %2").arg(from).arg(to));
  };
  schema.migration.beforeOpen = [calls](Migrator& m, const OpeningDetails& d) {
    calls->add(QStringLiteral("before-open %1 to %2").arg(versionText(d.versionBefore)).arg(d.versionNow));
    // The row holds the new version, so one opening at version 3 leaves a single row with 3.
    m.execute(QStringLiteral("INSERT INTO other (n) VALUES (?)"), {d.versionNow});
  };
  return schema;
}

qint64 userVersion(Database& db) {
  return runTask(db.select(QStringLiteral("PRAGMA user_version"))).at(0).at(QStringLiteral("user_version")).toInt();
}

// Sets user_version of `path` with a connection of its own, closed again.
void storeVersion(const QString& path, int version) {
  RawSqlite raw(path);
  // The recording onUpgrade changes nothing in the file, so both tables must exist beforehand or
  // the insert in beforeOpen would fail.
  raw.exec("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, n INTEGER, name TEXT, v)");
  raw.exec("CREATE TABLE IF NOT EXISTS other (n INTEGER)");
  raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(version).toUtf8().constData());
}

}  // namespace

TEST(MigrationRunner, RunsTheStepsTheStoredVersionCallsFor) {
  struct Case {
    const char* name;
    // Without a value no file is prepared, and the opening itself creates it.
    std::optional<int> stored;  // none: a new file
    QStringList steps;
  };
  const Case cases[] = {
      {"new file", std::nullopt, {QStringLiteral("create"), QStringLiteral("before-open none to 3")}},
      {"older", 2, {QStringLiteral("upgrade 2 to 3"), QStringLiteral("before-open 2 to 3")}},
      {"current", 3, {QStringLiteral("before-open 3 to 3")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const QString path = dir.file(QStringLiteral("m.sqlite"));
    if (c.stored) storeVersion(path, *c.stored);
    auto calls = std::make_shared<Calls>();
    auto db = openTestDatabase(path, recordingSchema(3, calls));
    // Issued before the opening finished, yet it sees before-open's row.
    auto first = db->select(QStringLiteral("SELECT n FROM other"));
    // A single 3 shows two things: before-open ran ahead of the waiting SELECT, and it ran once.
    EXPECT_EQ(integers(runTask(std::move(first))), QList<qint64>{3});
    EXPECT_EQ(calls->steps, c.steps);
    EXPECT_NE(calls->thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(userVersion(*db), 3);
    runTask(db->close());
  }
}

TEST(MigrationRunner, ANewerFileIsRefusedBeforeAnyStepAndKeepsItsVersion) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("m.sqlite"));
  storeVersion(path, 5);
  auto calls = std::make_shared<Calls>();
  auto db = openTestDatabase(path, recordingSchema(3, calls));
  EXPECT_THROW(runTask(db->select(QStringLiteral("SELECT 1"))), RefusedDatabaseError);
  // The refusal is kept by the database, so closing reports it again after the statement did.
  EXPECT_THROW(runTask(db->close()), RefusedDatabaseError);
  EXPECT_TRUE(calls->steps.isEmpty());
  // Still 5, not the schema's 3: a refused opening must not write its own version.
  EXPECT_EQ(RawSqlite(path).scalar("PRAGMA user_version"), 5);
}

TEST(MigrationRunner, ADefaultCreateMakesEverySchemaEntity) {
  TempDir dir;
  DatabaseSchema schema = testSchema();
  // The index is appended after the tables because it needs t to exist. Ordering sqlite_master by
  // rowid below then shows the order of creation.
  schema.entities.push_back(
      {QStringLiteral("idx_t_n"), SchemaEntity::Kind::Index, QStringLiteral("CREATE INDEX idx_t_n ON t (n)")});
  auto db = openTestDatabase(dir.file(QStringLiteral("m.sqlite")), schema);
  const auto rows = runTask(db->select(QStringLiteral("SELECT name FROM sqlite_master ORDER BY rowid")));
  QStringList names;
  for (const auto& row : rows) names << row.at(QStringLiteral("name")).toText();
  EXPECT_EQ(names, (QStringList{QStringLiteral("t"), QStringLiteral("other"), QStringLiteral("idx_t_n")}));
  EXPECT_EQ(userVersion(*db), 1);
}

TEST(MigrationRunner, AStrategyFailingHalfWayLeavesTheFileAsItWasAndRunsAgainNextTime) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("m.sqlite"));
  storeVersion(path, 2);
  {
    // The inner scope closes this connection before the database opens the file. The row with n =
    // 1 is what the failing update would turn into 99.
    RawSqlite raw(path);
    raw.exec("INSERT INTO t (n) VALUES (1)");
  }
  // Shared by both openings, since each one builds its own schema and callback.
  auto attempts = std::make_shared<QStringList>();
  auto failingSchema = [attempts] {
    DatabaseSchema schema = testSchema();
    schema.version = 3;
    schema.migration.onUpgrade = [attempts](Migrator& m, int from, int) {
      *attempts << QString::number(from);
      // One change of each kind, a column, a table and row data, comes before the throw, so that
      // the rollback is tested for all three.
      m.execute(QStringLiteral("ALTER TABLE t ADD COLUMN added INTEGER"));
      m.execute(QStringLiteral("CREATE TABLE made (x)"));
      m.execute(QStringLiteral("UPDATE t SET n = 99"));
      throw FormatError(QStringLiteral("step 3 failed"));
    };
    return schema;
  };

  for (int attempt = 0; attempt < 2; ++attempt) {
    auto db = openTestDatabase(path, failingSchema());
    // The second statement must get the same error without a new run of the upgrade: two openings
    // with two statements each record "2" twice, not four times.
    for (int statement = 0; statement < 2; ++statement) {
      try {
        runTask(db->select(QStringLiteral("SELECT 1")));
        FAIL() << "the opening did not fail";
      } catch (const FormatError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("step 3 failed"));
      }
    }
    EXPECT_THROW(runTask(db->close()), FormatError);
  }
  // A plain ADD COLUMN would fail on a retry if the first attempt had kept it.
  EXPECT_EQ(*attempts, (QStringList{QStringLiteral("2"), QStringLiteral("2")}));

  RawSqlite raw(path);
  EXPECT_EQ(raw.exec("SELECT added FROM t"), 1);  // SQLITE_ERROR: no such column
  EXPECT_EQ(raw.exec("SELECT x FROM made"), 1);
  EXPECT_EQ(raw.scalar("SELECT n FROM t"), 1);
  EXPECT_EQ(raw.scalar("PRAGMA user_version"), 2);
}
