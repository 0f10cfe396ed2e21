// A restore killed in the middle: the child process restores over a VFS
// whose writes stall at a chosen point and is killed there with SIGKILL.

#include "backup/library_snapshot_service.h"
#include "db/app_database.h"
#include "db/background_connection.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "fakes/library_fixture.h"
#include "fakes/unlockable_vfs.h"
#include "snapshot_test_support.h"
#include "support/child_process.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

const QString kSnapshotVariable = u"QV_KILL_SNAPSHOT"_s;
const QString kDataVariable = u"QV_KILL_DATA_DIR"_s;
const QString kModeVariable = u"QV_KILL_AT"_s;

using TableDump = QList<QList<SqlValue>>;

// Run in the child: restores the snapshot and stalls where the mode says,
// inside the copy (the first write after the second table's copy) or right
// after its commit.
TEST(SnapshotKillChild, DISABLED_RestoresUntilKilled) {
  const QString dataDir = qEnvironmentVariable(kDataVariable.toLatin1().constData());
  const QString mode = qEnvironmentVariable(kModeVariable.toLatin1().constData());
  dataDirectoryProviders().environmentProvider = [dataDir] {
    return QHash<QString, QString>{{u"QUORVELLA_DATA_DIR"_s, dataDir}};
  };
  // Registers the VFS without arming anything yet.
  armReadOnlyFolderVfs({});
  backgroundDatabaseProvider() = [](const QString& file, ExitSender exit) {
    ConnectionOptions options;
    options.path = file;
    options.vfs = QString::fromLatin1(kUnlockableVfsName);
    options.setup = setupQuorvellaDatabase;
    options.onWorkerStart = [exit] { return std::function<void()>([exit] { exit.send(); }); };
    return std::make_unique<BackgroundConnection>(std::move(options));
  };
  std::unique_ptr<AppDatabase> database = AppDatabase::connect(quorvellaSchema());
  LibrarySnapshotService service(*database);
  database->setStatementTrace([mode](const QString& sql, const SqlArgs&) {
    // Issued only once the second table's INSERT ... SELECT came back.
    if (mode == u"copy" && sql == u"DELETE FROM main.songs") armStalledWritesVfs();
    if (mode == u"commit" && sql == u"PRAGMA foreign_keys = ON") {
      std::fputs("restore committed\n", stderr);
      std::fflush(stderr);
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  runTask(service.restoreFrom(qEnvironmentVariable(kSnapshotVariable.toLatin1().constData())),
          std::chrono::seconds(120));
  FAIL() << "the restore ran to its end";
}

class SnapshotKillTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    dataDir_ = runTask(AppDatabase::dataDirectory());
    // The snapshot: 4,000 songs and their setlists.
    seedSongs(kSyncedBand, 4000);
    seedSetlists(kSyncedBand, 40);
    exec(u"UPDATE bands SET name = 'New'"_s);
    {
      LibrarySnapshotService service(db());
      runTask(service.backupTo(snapshot_));
    }
    // The live library the child restores over.
    exec(u"DELETE FROM songs"_s);
    exec(u"DELETE FROM setlists"_s);
    seedSongs(kLocalBand, 5);
    exec(u"UPDATE bands SET name = 'Old'"_s);
    old_ = dumpAll();
    runTask(db().close());
  }

  QList<TableDump> dumpAll() {
    QList<TableDump> tables;
    for (const QString& table : snapshotAllTables()) {
      TableDump rows;
      for (const ResultRow& row : query(u"SELECT * FROM "_s + table + u" ORDER BY 1"_s)) rows << row.values();
      tables << rows;
    }
    return tables;
  }

  // Runs the child until it stalls where `mode` says, kills it and opens
  // the library again.
  void killRestoreAt(const QString& mode, const QString& stalledLine) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kSnapshotVariable, snapshot_);
    environment.insert(kDataVariable, dataDir_);
    environment.insert(kModeVariable, mode);
    ChildProcess child(QCoreApplication::applicationFilePath(),
                       {u"--gtest_also_run_disabled_tests"_s, u"--gtest_filter=SnapshotKillChild.*"_s}, environment);
    child.start();
    child.waitForOutput(stalledLine, std::chrono::seconds(120));
    child.signal(SIGKILL);
    EXPECT_EQ(child.waitForExit(), 128 + SIGKILL) << child.standardError().toStdString();
    reopen();
  }

  QStringList safetyCopies() const {
    return QDir(dataDir_).entryList({u"quorvella-pre-restore-*"_s}, QDir::Files, QDir::Name);
  }

  TempDir out_;
  QString snapshot_ = out_.file(u"snapshot.sqlite"_s);
  QString dataDir_;
  QList<TableDump> old_;
};

TEST_F(SnapshotKillTest, KilledInsideTheCopy_LeavesEveryTableAsItWas_AndACompleteSafetyCopy) {
  killRestoreAt(u"copy"_s, u"vfs: write stalled"_s);

  const QList<TableDump> now = dumpAll();
  for (qsizetype i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], old_[i]) << snapshotAllTables()[i].toStdString();
  ASSERT_EQ(safetyCopies().size(), 1);
  const QString copy = dataDir_ + u'/' + safetyCopies().front();
  EXPECT_EQ(columnOnFile(copy, u"PRAGMA integrity_check"_s), QStringList{u"ok"_s});
  EXPECT_EQ(scalarOnFile(copy, u"SELECT COUNT(*) FROM songs"_s), 5);
  EXPECT_EQ(columnOnFile(copy, u"SELECT DISTINCT name FROM bands"_s), QStringList{u"Old"_s});
}

TEST_F(SnapshotKillTest, KilledAfterTheCommit_LeavesEveryRestoredTableNew) {
  killRestoreAt(u"commit"_s, u"restore committed"_s);

  EXPECT_EQ(count(u"songs"_s), 4000);
  EXPECT_EQ(count(u"setlists"_s), 40);
  EXPECT_EQ(count(u"bands"_s, u"name = 'New'"_s), 2);
}

}  // namespace
