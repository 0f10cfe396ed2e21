#include "db/app_database.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "db/background_connection.h"
#include "db/data_directory.h"
#include "db/exit_guard.h"
#include "db/sqlite_errors.h"
#include "db_test_support.h"
#include "fakes/unlockable_vfs.h"
#include "support/child_process.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <atomic>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

const QString kReopen = QStringLiteral("Can't re-open a database after closing it.");
const QString kReopenDuringExit = QStringLiteral("Can't re-open a database after closing it (exit in flight).");

// A refusal of the closed database: its exact text, and a type the exit guard knows.
void expectClosedRefusal(const std::exception_ptr& failure, const QString& message) {
  EXPECT_EQ(describeException(failure), message);
  EXPECT_TRUE(isDatabaseClosedError(failure));
}

// The default connection, made observable: counts workers and tells when
// the last one has really ended.
struct ObservedWorkers {
  std::atomic<int> started{0};
  std::atomic<bool> ended{false};
  QString vfs;
  std::function<void(SqliteConnection&)> setup = setupQuorvellaDatabase;
};

BackgroundDatabaseProvider observedProvider(std::shared_ptr<ObservedWorkers> workers) {
  return [workers](const QString& file, ExitSender exit) {
    ++workers->started;
    workers->ended = false;
    ConnectionOptions options;
    options.path = file;
    options.vfs = workers->vfs;
    options.setup = workers->setup;
    options.onWorkerStart = [workers, exit] {
      return std::function<void()>([workers, exit] {
        workers->ended = true;
        exit.send();
      });
    };
    return std::make_unique<BackgroundConnection>(std::move(options));
  };
}

class AppDatabaseLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir = dir.file(QStringLiteral("data"));
    dataDirectoryProviders().environmentProvider = [this] {
      return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), dataDir}};
    };
    savedProvider = backgroundDatabaseProvider();
    backgroundDatabaseProvider() = observedProvider(workers);
  }
  void TearDown() override { backgroundDatabaseProvider() = savedProvider; }

  QString file() const { return dataDir + QStringLiteral("/quorvella.sqlite"); }
  static std::unique_ptr<AppDatabase> connect(DatabaseSchema schema = testSchema()) {
    return AppDatabase::connect(std::move(schema));
  }
  static QString lockingMode(Database& db) {
    return runTask(db.select(QStringLiteral("PRAGMA locking_mode"))).at(0).at(QStringLiteral("locking_mode")).toText();
  }
  // The lock program in `mode` over the database file.
  ChildProcess lockTool(const char* mode) const {
    return ChildProcess(QStringLiteral(QV_TEST_BIN_DIR "/qv_db_lock_tool"), {QString::fromLatin1(mode), file()});
  }
  QString probe() const {
    auto tool = lockTool("probe");
    tool.start();
    tool.waitForExit();
    return tool.standardOutput().trimmed();
  }

  TempDir dir;
  QString dataDir;
  std::shared_ptr<ObservedWorkers> workers = std::make_shared<ObservedWorkers>();
  BackgroundDatabaseProvider savedProvider;
};

// The failure of `task`: its exception, or null when it succeeds.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task, std::chrono::milliseconds limit = 10s) {
  try {
    runTask(std::move(task), limit);
  } catch (const TimedOut&) {
    throw;
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

QCoro::Task<qint64> rowCount(Database& db) {
  const auto rows = co_await db.select(QStringLiteral("SELECT count(*) AS c FROM t"));
  co_return rows.at(0).at(QStringLiteral("c")).toInt();
}

}  // namespace

TEST_F(AppDatabaseLifecycle, NeverOpenedStartsNoWorkerTouchesNoFileAndRefusesLaterStatements) {
  auto db = connect();
  auto first = db->close();
  auto second = db->close();
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_EQ(workers->started, 0);
  EXPECT_FALSE(QFileInfo::exists(file()));
  expectClosedRefusal(failureOf(db->select(QStringLiteral("SELECT 1"))), kReopen);
  EXPECT_EQ(workers->started, 0);
}

TEST_F(AppDatabaseLifecycle, AStatementAfterCloseOfAnOpenedDatabaseFails) {
  auto db = connect();
  runTask(insertRow(*db, 1));
  runTask(db->close());
  EXPECT_TRUE(workers->ended);
  expectClosedRefusal(failureOf(db->select(QStringLiteral("SELECT 1"))), kReopen);
  EXPECT_EQ(workers->started, 1);
}

TEST_F(AppDatabaseLifecycle, TheExitGuardRefusesToOpen) {
  struct Case {
    const char* name;
    bool flagBeforeConnect;
  };
  for (const Case& c : {Case{"flag set before connect", true}, Case{"flag set after connect", false}}) {
    SCOPED_TRACE(c.name);
    resetExitInFlightForTesting();
    std::unique_ptr<AppDatabase> db;
    if (!c.flagBeforeConnect) db = connect();
    setExitInFlight();
    testing::internal::CaptureStderr();
    std::exception_ptr failure;
    if (c.flagBeforeConnect) {
      try {
        db = connect();
      } catch (...) {
        failure = std::current_exception();
      }
    } else {
      failure = failureOf(db->select(QStringLiteral("SELECT 1")));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    expectClosedRefusal(failure, kReopenDuringExit);
    EXPECT_NE(log.find("exit: database open abandoned\n"), std::string::npos);
  }
  EXPECT_EQ(workers->started, 0);
}

TEST_F(AppDatabaseLifecycle, TheExitGuardChecksAgainAfterTheDataDirectoryResolved) {
  auto entered = std::make_shared<QSemaphore>();
  auto release = std::make_shared<QSemaphore>();
  dataDirectoryProviders().environmentProvider = [this, entered, release] {
    entered->release();
    release->acquire();  // the resolution waits here, off the UI thread
    return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), dataDir}};
  };
  auto db = connect();
  auto statement = db->select(QStringLiteral("SELECT 1"));
  pumpUntil([&] { return entered->available() == 1; });
  setExitInFlight();
  release->release();
  testing::internal::CaptureStderr();
  expectClosedRefusal(failureOf(std::move(statement)), kReopenDuringExit);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(workers->started, 0);
  EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(AppDatabaseLifecycle, ACloseDuringTheOpeningStopsItBeforeAnyWorker) {
  auto release = std::make_shared<QSemaphore>();
  dataDirectoryProviders().environmentProvider = [this, release] {
    release->acquire();
    return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), dataDir}};
  };
  auto db = connect();
  auto statement = db->select(QStringLiteral("SELECT 1"));  // the opening now waits for the folder
  auto closing = db->close();
  release->release();
  expectClosedRefusal(failureOf(std::move(statement)), kReopen);
  expectClosedRefusal(failureOf(std::move(closing)), kReopen);  // the opening's own failure
  EXPECT_EQ(workers->started, 0);
  EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(AppDatabaseLifecycle, HoldsTheExclusiveLockUntilCloseCompletes) {
  auto db = connect();
  EXPECT_EQ(lockingMode(*db), QStringLiteral("exclusive"));
  runTask(insertRow(*db, 1));
  RawSqlite other(file());
  EXPECT_EQ(other.exec("SELECT count(*) FROM t") & 0xFF, 5);  // SQLITE_BUSY: not even a read
  runTask(db->close());
  EXPECT_EQ(other.exec("INSERT INTO t (n) VALUES (2)"), 0);
  EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral("-wal")));
  EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral("-shm")));
}

TEST_F(AppDatabaseLifecycle, StatAndListingLeaveTheLockHeldForAnotherProcess) {
  auto db = connect();
  runTask(insertRow(*db, 1));
  EXPECT_GT(QFileInfo(file()).size(), 0);
  EXPECT_TRUE(QDir(dataDir).entryList(QDir::Files).contains(QStringLiteral("quorvella.sqlite")));
  EXPECT_EQ(probe(), QStringLiteral("busy"));

  // What the rule guards against: closing another descriptor of the file
  // drops the process's lock, and only another process sees it.
  {
    QFile stray(file());
    ASSERT_TRUE(stray.open(QIODevice::ReadOnly));
  }
  EXPECT_EQ(probe(), QStringLiteral("free"));
  runTask(db->close());
}

TEST_F(AppDatabaseLifecycle, AFileHeldByAnotherConnectionFailsBusyAfterTheTimeout) {
  QDir().mkpath(dataDir);
  auto holder = std::make_unique<RawSqlite>(file());
  holder->holdExclusive();

  auto db = connect();
  QElapsedTimer timer;
  timer.start();
  const auto first = failureOf(db->select(QStringLiteral("SELECT 1")), 15s);
  const qint64 waited = timer.elapsed();
  EXPECT_TRUE(isSqliteBusy(first));
  EXPECT_GE(waited, 4500);
  EXPECT_LT(waited, 9000);

  timer.restart();
  const auto second = failureOf(db->select(QStringLiteral("SELECT 1")));
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_EQ(second, first);  // the very same error

  EXPECT_EQ(failureOf(db->close()), first);
  EXPECT_TRUE(workers->ended);

  holder.reset();
  auto again = connect();
  EXPECT_EQ(runTask(rowCount(*again)), 0);
}

TEST_F(AppDatabaseLifecycle, AFileHeldByAnotherProcessFailsBusy) {
  QDir().mkpath(dataDir);
  auto holder = lockTool("hold");
  holder.start();
  holder.waitForOutput(QStringLiteral("locked"));

  auto db = connect();
  const auto first = failureOf(db->select(QStringLiteral("SELECT 1")), 15s);
  EXPECT_TRUE(isSqliteBusy(first)) << describeException(first).toStdString();
  EXPECT_EQ(failureOf(db->close()), first);

  holder.stop();
  auto again = connect();
  EXPECT_EQ(runTask(rowCount(*again)), 0);
}

TEST_F(AppDatabaseLifecycle, StorageThatCannotBeLockedOpensInNormalMode) {
  armUnlockableVfs();
  workers->vfs = QString::fromLatin1(kUnlockableVfsName);
  auto db = connect();
  runTask(insertRow(*db, 1));
  EXPECT_EQ(lockingMode(*db), QStringLiteral("normal"));
  EXPECT_EQ(runTask(rowCount(*db)), 1);
}

TEST_F(AppDatabaseLifecycle, APreparationFailureThatIsNotSqlitesPropagates) {
  workers->setup = [](SqliteConnection&) { throw FormatError(QStringLiteral("not SQLite's")); };
  auto db = connect();
  EXPECT_THROW(runTask(db->select(QStringLiteral("SELECT 1"))), FormatError);
  EXPECT_THROW(runTask(db->close()), FormatError);
}

TEST_F(AppDatabaseLifecycle, AFailedMigrationFailsEveryStatementAndLeavesNoLock) {
  DatabaseSchema failing = testSchema();
  failing.migration.onCreate = [](Migrator& m) {
    m.createAll();
    throw FormatError(QStringLiteral("migration failed"));
  };
  auto db = connect(failing);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(describeException(failureOf(db->select(QStringLiteral("SELECT 1")))), QStringLiteral("migration failed"));
  }
  auto firstClose = db->close();
  auto secondClose = db->close();
  EXPECT_EQ(describeException(failureOf(std::move(firstClose))), QStringLiteral("migration failed"));
  EXPECT_EQ(describeException(failureOf(std::move(secondClose))), QStringLiteral("migration failed"));
  EXPECT_TRUE(workers->ended);
  EXPECT_EQ(workers->started, 1);  // never retried

  auto again = connect();
  EXPECT_EQ(runTask(rowCount(*again)), 0);
}

TEST_F(AppDatabaseLifecycle, CloseLetsQueuedWorkFinishAndRefusesWhatComesAfter) {
  auto db = connect();
  runTask(insertRow(*db, 0));  // open
  std::vector<QCoro::Task<StatementResult>> queued;
  for (int i = 1; i <= 3; ++i) queued.push_back(insertRow(*db, i));
  auto running = db->transaction([](Transaction& tx) -> QCoro::Task<> {
    co_await insertRow(tx, 4);
    co_await QCoro::sleepFor(50ms);
    co_await insertRow(tx, 5);  // through the handle, after close() began
  });
  auto closing = db->close();
  const auto late = failureOf(insertRow(*db, 6));
  expectClosedRefusal(late, kReopen);
  EXPECT_FALSE(workers->ended);

  bool closed = false;
  auto watcher = [](QCoro::Task<> task, bool& done) -> QCoro::Task<> {
    co_await std::move(task);
    done = true;
  };
  auto awaiting = watcher(std::move(closing), closed);
  EXPECT_GT(pumpUntil([&] { return closed; }), 1);  // the loop kept turning
  EXPECT_TRUE(workers->ended);
  runTask(std::move(running));
  for (auto& task : queued) runTask(std::move(task));

  auto again = connect();
  EXPECT_EQ(integers(runTask(again->select(QStringLiteral("SELECT n FROM t ORDER BY n")))),
            (QList<qint64>{0, 1, 2, 3, 4, 5}));
}

TEST_F(AppDatabaseLifecycle, DestroyingAnUnclosedDatabaseStopsItsWorker) {
  auto db = connect();
  runTask(insertRow(*db, 1));
  auto watching = db->watch(QStringLiteral("SELECT n FROM t"), {}, {QStringLiteral("t")}).listen([](const auto&) {});
  db.reset();
  EXPECT_TRUE(workers->ended);
  auto again = connect();
  EXPECT_EQ(runTask(rowCount(*again)), 1);
}
