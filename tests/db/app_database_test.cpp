/*
 * Drives the application database through its whole life on real files: connect, lazy opening on
 * the first statement, locking, refusal of foreign or damaged files, migration failure, close and
 * destruction. The fixture leads the data directory into a temporary folder and swaps in a
 * provider that counts workers and notes when one has ended. Tests run tasks to completion on the
 * event loop and then compare errors, worker counts, locks and file contents. An opening happens
 * once per database object: its failure is kept and given to later statements and to close(), so a
 * new attempt needs a new connect().
 */
#include "db/app_database.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "db/background_connection.h"
#include "db/data_directory.h"
#include "db/database_messages.h"
#include "db/exit_guard.h"
#include "db/sqlite_errors.h"
#include "db_test_support.h"
#include "fakes/unlockable_vfs.h"
#include "support/child_process.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <atomic>
#include <functional>
#include <random>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Written out in full, so that a change to either message shows as a failure.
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
  // Atomic, because the worker hooks need not run on the test's thread.
  std::atomic<int> started{0};
  std::atomic<bool> ended{false};
  // Empty for the default; a test that wants another file system sets it before the first
  // statement.
  QString vfs;
  std::function<void(SqliteConnection&)> setup = setupQuorvellaDatabase;
};

// Reads `vfs` and `setup` when it is called, not when it is made, so a test can still change them
// after SetUp. The shared pointer keeps the counters alive for a worker that outlasts the test
// body.
BackgroundDatabaseProvider observedProvider(std::shared_ptr<ObservedWorkers> workers) {
  return [workers](const QString& file, ExitSender exit) {
    ++workers->started;
    // Reset for each worker, so `ended` speaks of the latest one.
    workers->ended = false;
    ConnectionOptions options;
    options.path = file;
    options.vfs = workers->vfs;
    options.setup = workers->setup;
    options.onWorkerStart = [workers, exit] {
      return std::function<void()>([workers, exit] {
        // Set before the exit is sent, so that whoever waited for the exit already finds it true.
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
    // The provider is global; TearDown puts the saved one back for the tests that follow.
    savedProvider = backgroundDatabaseProvider();
    backgroundDatabaseProvider() = observedProvider(workers);
  }
  void TearDown() override { backgroundDatabaseProvider() = savedProvider; }

  QString file() const { return dataDir + QStringLiteral("/quorvella.sqlite"); }
  static std::unique_ptr<AppDatabase> connect(DatabaseSchema schema = testSchema()) {
    return AppDatabase::connect(std::move(schema));
  }
  // Asks through the database's own connection, since the locking mode belongs to a connection and
  // not to the file.
  static QString lockingMode(Database& db) {
    return runTask(db.select(QStringLiteral("PRAGMA locking_mode"))).at(0).at(QStringLiteral("locking_mode")).toText();
  }
  // The lock program in `mode` over the database file.
  ChildProcess lockTool(const char* mode) const {
    return ChildProcess(testBinDir() + QStringLiteral("/qv_db_lock_tool"), {QString::fromLatin1(mode), file()});
  }
  // Asks from another process, because a lock held by this process can look different from inside
  // it.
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
    // A timeout is no answer of the database. Passing it on makes a hang fail the test instead of
    // counting as the expected failure.
    throw;
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// Every file of `folder` with the hash of its content.
QMap<QString, QByteArray> folderDigest(const QString& folder) {
  QMap<QString, QByteArray> digest;
  // Hidden and system files are included, so a side file left behind changes the digest as surely
  // as a changed byte.
  for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    QFile f(entry.filePath());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << entry.filePath().toStdString();
    digest[entry.fileName()] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
  }
  return digest;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // An ASSERT leaves only this helper; the calling test goes on with the failure recorded.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives empty bytes, which the size check in damagePage then
  // reports.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file of the test schema at `version` with rows enough for many pages.
void writeTestLibrary(const QString& path, int version = 1) {
  RawSqlite raw(path);
  raw.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, name TEXT, v)");
  raw.exec("CREATE TABLE other (n INTEGER)");
  // 2000 names of 100 characters make about 200,000 bytes, some fifty pages of 4096, so page 6
  // lies well inside the data.
  raw.exec(
      "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000) "
      "INSERT INTO t (n, name) SELECT i, printf('%0100d', i) FROM k");
  raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(version).toUtf8().constData());
}

// A test library whose page `page` (from 1) has `length` bytes from `offset`
// overwritten with `fill`, its size unchanged.
void damagePage(const QString& file, int page, int offset, int length, char fill) {
  writeTestLibrary(file);
  QByteArray bytes = bytesOf(file);
  // The replacement must lie inside the file, or it would change the size and test another kind of
  // damage.
  ASSERT_GT(bytes.size(), page * 4096);
  // Pages count from 1: page 6 with offset 100 starts at byte 5 * 4096 + 100 = 20580.
  bytes.replace((page - 1) * 4096 + offset, length, QByteArray(length, fill));
  writeBytes(file, bytes);
}

// Keeps a reference to the database across the wait, so the database must outlive the task.
QCoro::Task<qint64> rowCount(Database& db) {
  const auto rows = co_await db.select(QStringLiteral("SELECT count(*) AS c FROM t"));
  co_return rows.at(0).at(QStringLiteral("c")).toInt();
}

}  // namespace

TEST_F(AppDatabaseLifecycle, NeverOpenedStartsNoWorkerTouchesNoFileAndRefusesLaterStatements) {
  auto db = connect();
  auto first = db->close();
  // Called before the first close has been awaited; both must succeed.
  auto second = db->close();
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_EQ(workers->started, 0);
  EXPECT_FALSE(QFileInfo::exists(file()));
  expectClosedRefusal(failureOf(db->select(QStringLiteral("SELECT 1"))), kReopen);
  // The refused statement must not have started a worker either.
  EXPECT_EQ(workers->started, 0);
}

TEST_F(AppDatabaseLifecycle, AStatementAfterCloseOfAnOpenedDatabaseFails) {
  auto db = connect();
  runTask(insertRow(*db, 1));
  runTask(db->close());
  // Checked without turning the loop again: the worker has ended by the time close() completes.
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
    // The flag is global to the process, so each round has to clear what the round before has set.
    resetExitInFlightForTesting();
    std::unique_ptr<AppDatabase> db;
    // Connecting opens nothing yet, so with the flag set afterwards it is the first statement that
    // fails.
    if (!c.flagBeforeConnect) db = connect();
    setExitInFlight();
    testing::internal::CaptureStderr();
    std::exception_ptr failure;
    if (c.flagBeforeConnect) {
      // With the flag already set, connect() itself throws and there is no database to ask.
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
  // Waits until the resolution has begun, so the flag is set after the first check has passed and
  // only a second one can catch it.
  pumpUntil([&] { return entered->available() == 1; });
  setExitInFlight();
  release->release();
  // Keeps the log line of the abandoned opening out of the test output.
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
  // Comes before the folder is released, so the opening finds the database closed when it goes on.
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
  // The low byte of an extended SQLite result code is the primary code: 261 & 0xFF is 5.
  EXPECT_EQ(other.exec("SELECT count(*) FROM t") & 0xFF, 5);  // SQLITE_BUSY: not even a read
  runTask(db->close());
  EXPECT_EQ(other.exec("INSERT INTO t (n) VALUES (2)"), 0);
  // A clean close leaves neither the write-ahead log nor its shared memory file behind.
  EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral("-wal")));
  EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral("-shm")));
}

TEST_F(AppDatabaseLifecycle, StatAndListingLeaveTheLockHeldForAnotherProcess) {
  auto db = connect();
  runTask(insertRow(*db, 1));
  // Size and listing read only the folder's information and open no descriptor of the file.
  EXPECT_GT(QFileInfo(file()).size(), 0);
  EXPECT_TRUE(QDir(dataDir).entryList(QDir::Files).contains(QStringLiteral("quorvella.sqlite")));
  // This is the result to keep: after both calls another process still finds the file locked.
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
  // Taken before connect(), so the database meets the lock on its first attempt.
  holder->holdExclusive();

  auto db = connect();
  QElapsedTimer timer;
  timer.start();
  // The default limit of 10 s would lie close to the longest wait allowed below, so this call gets
  // more.
  const auto first = failureOf(db->select(QStringLiteral("SELECT 1")), 15s);
  const qint64 waited = timer.elapsed();
  EXPECT_TRUE(isSqliteBusy(first));
  // The bounds fit one wait of about five seconds; two in a row would take longer than nine.
  EXPECT_GE(waited, 4500);
  EXPECT_LT(waited, 9000);

  timer.restart();
  const auto second = failureOf(db->select(QStringLiteral("SELECT 1")));
  // The kept failure is returned without another wait for the lock.
  EXPECT_LT(timer.elapsed(), 1000);
  // Equal exception pointers refer to the same exception object, not merely to one with the same
  // text.
  EXPECT_EQ(second, first);  // the very same error

  EXPECT_EQ(failureOf(db->close()), first);
  EXPECT_TRUE(workers->ended);

  // Frees the file. The failed database stays failed, so the test connects anew.
  holder.reset();
  auto again = connect();
  EXPECT_EQ(runTask(rowCount(*again)), 0);
}

TEST_F(AppDatabaseLifecycle, AFileHeldByAnotherProcessFailsBusy) {
  QDir().mkpath(dataDir);
  auto holder = lockTool("hold");
  holder.start();
  // Without this wait connect() could win the race against the child and open the file.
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
  // Sends the worker's file access through the test's file system, which refuses the lock.
  workers->vfs = QString::fromLatin1(kUnlockableVfsName);
  auto db = connect();
  runTask(insertRow(*db, 1));
  // Falls back to the normal mode instead of failing, and statements work as usual.
  EXPECT_EQ(lockingMode(*db), QStringLiteral("normal"));
  EXPECT_EQ(runTask(rowCount(*db)), 1);
}

TEST_F(AppDatabaseLifecycle, APreparationFailureThatIsNotSqlitesPropagates) {
  // Only SQLite's own errors may lead to the fallback; this one has to reach both the statement
  // and close().
  workers->setup = [](SqliteConnection&) { throw FormatError(QStringLiteral("not SQLite's")); };
  auto db = connect();
  EXPECT_THROW(runTask(db->select(QStringLiteral("SELECT 1"))), FormatError);
  EXPECT_THROW(runTask(db->close()), FormatError);
}

TEST_F(AppDatabaseLifecycle, AFailedMigrationFailsEveryStatementAndLeavesNoLock) {
  DatabaseSchema failing = testSchema();
  failing.migration.onCreate = [](Migrator& m) {
    // Fails after the tables were created, so there is work of the migration to undo or to leave
    // behind.
    m.createAll();
    throw FormatError(QStringLiteral("migration failed"));
  };
  auto db = connect(failing);
  // One failed opening answers each statement; the worker count below shows that none of them
  // tried again.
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
  // A new database with a working migration opens the same file, so the failed one left no lock on
  // it.
  EXPECT_EQ(runTask(rowCount(*again)), 0);
}

TEST_F(AppDatabaseLifecycle, FilesThatAreNotOursOrAreDamagedOrReadOnlyAreRefusedAndLeftAsTheyWere) {
  struct Case {
    const char* name;
    // Prepares the file, and for the read-only cases also the file system the worker will use.
    std::function<void(const QString& file)> make;
    // A part of the message that has to follow the file's path.
    const char* cause;
  };
  const Case cases[] = {
      {"cut off after 50 bytes",
       [](const QString& file) {
         writeTestLibrary(file);
         // The page size stands in bytes 16 and 17 of an SQLite header, so 50 bytes are enough to
         // name pages of 4096 bytes in the message.
         writeBytes(file, bytesOf(file).left(50));
       },
       "is damaged: it ends part way through a page (50 bytes, pages of 4096 bytes)"},
      {"random bytes",
       [](const QString& file) {
         // A fixed seed gives the same bytes on every run.
         std::mt19937 random(7);
         QByteArray bytes(3000, '\0');
         for (char& b : bytes) b = static_cast<char>(random());
         writeBytes(file, bytes);
       },
       "is not a library of this program or is damaged (file is not a database)"},
      {"another program's tables",
       [](const QString& file) { RawSqlite(file).exec("CREATE TABLE invoices (id INTEGER, total REAL)"); },
       "is not a library of this program: it holds the table \"invoices\""},
      {"a table of our name with other columns",
       [](const QString& file) { RawSqlite(file).exec("CREATE TABLE t (id INTEGER PRIMARY KEY, price REAL)"); },
       "is not a library of this program: its table \"t\" has other columns"},
      {"a newer version", [](const QString& file) { writeTestLibrary(file, 99); },
       "was written by a newer version of this program (library version 99; this version reads up to 1)"},
      {"a page of garbage", [](const QString& file) { damagePage(file, 6, 0, 4096, '\x5a'); },
       "is damaged:\ndatabase disk image is malformed\n"},
      {"cells of a page zeroed", [](const QString& file) { damagePage(file, 6, 100, 200, '\0'); },
       "is damaged:\n*** in database main ***\nOn tree page 6 cell 34: Rowid 0 out of order\n"},
      {"a read-only file",
       [this](const QString& file) {
         writeTestLibrary(file);
         armReadOnlyFileVfs();
         // Arming alone is not enough: the worker must also be told to use this file system.
         workers->vfs = QString::fromLatin1(kUnlockableVfsName);
       },
       "cannot be written: the file is read-only"},
      {"a read-only folder",
       [this](const QString& file) {
         writeTestLibrary(file);
         armReadOnlyFolderVfs(QFileInfo(file).absolutePath().toStdString());
         workers->vfs = QString::fromLatin1(kUnlockableVfsName);
       },
       "cannot be written: its folder "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(dataDir).removeRecursively();
    QDir().mkpath(dataDir);
    // A read-only case sets this, and it must not carry over into the next case.
    workers->vfs.clear();
    c.make(file());
    // Taken after the file is prepared and before anything of the database runs.
    const auto before = folderDigest(dataDir);
    auto db = connect();
    const auto failure = failureOf(db->select(QStringLiteral("SELECT 1")));
    ASSERT_TRUE(holds<RefusedDatabaseError>(failure)) << describeException(failure).toStdString();
    const QString message = describeException(failure);
    EXPECT_TRUE(message.startsWith(file() + u' ')) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.cause))) << message.toStdString();
    EXPECT_FALSE(isSqliteBusy(failure));
    // The close repeats the failure, which is of no interest here, but it has to finish before the
    // folder is compared.
    failureOf(db->close());
    // Refusing must neither change the file nor leave a journal or another side file next to it.
    EXPECT_EQ(folderDigest(dataDir), before);
    // Takes back the folder that the last case has set, so later tests do not meet it.
    armReadOnlyFolderVfs({});
  }
}

TEST_F(AppDatabaseLifecycle, AnEmptyFileOrOneWithoutTablesBecomesALibrary) {
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty" : "no tables");
    QDir(dataDir).removeRecursively();
    QDir().mkpath(dataDir);
    if (empty) {
      writeBytes(file(), {});
    } else {
      // VACUUM writes the header page, which gives a valid database of one page without any table;
      // the size check below confirms it.
      RawSqlite(file()).exec("PRAGMA page_size = 4096; VACUUM");
      ASSERT_EQ(QFileInfo(file()).size(), 4096);
    }
    auto db = connect();
    runTask(insertRow(*db, 1));
    // The insert and the count show that the schema was created in the file that was already
    // there.
    EXPECT_EQ(runTask(rowCount(*db)), 1);
    runTask(db->close());
  }
}

TEST_F(AppDatabaseLifecycle, CloseLetsQueuedWorkFinishAndRefusesWhatComesAfter) {
  auto db = connect();
  // Opens the database first, so the work below queues behind a running worker and not behind an
  // opening.
  runTask(insertRow(*db, 0));  // open
  std::vector<QCoro::Task<StatementResult>> queued;
  // Not awaited, so these inserts are still outstanding when close() is called.
  for (int i = 1; i <= 3; ++i) queued.push_back(insertRow(*db, i));
  auto running = db->transaction([](Transaction& tx) -> QCoro::Task<> {
    co_await insertRow(tx, 4);
    // Holds the transaction open across the call to close(), so that its next insert comes after
    // the closing has begun.
    co_await QCoro::sleepFor(50ms);
    co_await insertRow(tx, 5);  // through the handle, after close() began
  });
  auto closing = db->close();
  // Refused at once, while the transaction is still asleep; the next check shows that the worker
  // is still running.
  const auto late = failureOf(insertRow(*db, 6));
  expectClosedRefusal(late, kReopen);
  EXPECT_FALSE(workers->ended);

  bool closed = false;
  // Captures nothing: task and flag are parameters, which live in the coroutine's frame after the
  // call has returned.
  auto watcher = [](QCoro::Task<> task, bool& done) -> QCoro::Task<> {
    co_await std::move(task);
    done = true;
  };
  auto awaiting = watcher(std::move(closing), closed);
  EXPECT_GT(pumpUntil([&] { return closed; }), 1);  // the loop kept turning
  EXPECT_TRUE(workers->ended);
  // Awaited only after the close, so an insert that was lost or refused would surface here as an
  // exception.
  runTask(std::move(running));
  for (auto& task : queued) runTask(std::move(task));

  auto again = connect();
  // Rows 0 to 5 are there, the 5 from inside the transaction included; 6 came after close() and is
  // missing.
  EXPECT_EQ(integers(runTask(again->select(QStringLiteral("SELECT n FROM t ORDER BY n")))),
            (QList<qint64>{0, 1, 2, 3, 4, 5}));
}

TEST_F(AppDatabaseLifecycle, DestroyingAnUnclosedDatabaseStopsItsWorker) {
  auto db = connect();
  runTask(insertRow(*db, 1));
  // A live watch is left open on purpose, so the destructor has to cope with a listener as well.
  auto watching = db->watch(QStringLiteral("SELECT n FROM t"), {}, {QStringLiteral("t")}).listen([](const auto&) {});
  db.reset();
  // Checked right after the reset, without turning the loop, so the destructor itself must have
  // waited for the worker.
  EXPECT_TRUE(workers->ended);
  auto again = connect();
  // The row outlived the missing close(), and the lock is gone, or this opening would fail.
  EXPECT_EQ(runTask(rowCount(*again)), 1);
}
