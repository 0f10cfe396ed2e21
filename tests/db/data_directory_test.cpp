/*
 * Checks how AppDatabase chooses its data directory, creates it and keeps the outcome for later
 * calls, and how a development build on Windows moves an old database into it. The fixture
 * installs lambdas into the process-wide provider table; they read its fields at call time, so a
 * test sets fields and files first and then runs the AppDatabase tasks. Counters show which
 * providers were asked and how often. Since an outcome, even a failure, is reused, a test with
 * several cases resets the resolution before each one.
 */
#include "db/data_directory.h"
#include "core/file_system.h"
#include "db/app_database.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

using namespace qv;
using namespace qv::test;

namespace {

// Provider calls happen on the resolution's thread.
struct Counts {
  std::atomic<int> environment{0}, executable{0}, windows{0}, env{0}, appSupport{0}, rename{0}, copy{0};
};

// A provider that counts its calls and yields `field` as it is at the call.
template <class T>
std::function<T()> counted(std::atomic<int>& calls, const T& field) {
  // Both captures refer to members of the fixture, so the returned function must not be called
  // once that fixture is gone.
  return [&calls, &field] {
    ++calls;
    return field;
  };
}

class DataDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    exe = dir.write(QStringLiteral("bin/quorvella"), "");
    appSupport = dir.file(QStringLiteral("support/Quorvella/Quorvella"));
    install();
  }

  // Puts providers over the fixture's fields in place; rename and copy are
  // the defaults unless overridden.
  void install() {
    auto& p = dataDirectoryProviders();
    // The real rename and copy come from the defaults, not from the table being changed, so a
    // repeated install() does not wrap an earlier wrapper and count a call twice.
    const auto defaults = defaultDataDirectoryProviders();
    p.environmentProvider = counted(counts.environment, environment);
    p.resolvedExecutableProvider = counted(counts.executable, exe);
    p.isWindowsProvider = counted(counts.windows, windows);
    p.envProvider = counted(counts.env, buildEnv);
    p.appSupportDirectoryProvider = counted(counts.appSupport, appSupport);
    // Counts before calling, so a rename that throws is counted too. The override is looked up at
    // each call and can be set after install().
    p.renameFileProvider = [this, rename = defaults.renameFileProvider](const QString& from, const QString& to) {
      ++counts.rename;
      (renameOverride ? renameOverride : rename)(from, to);
    };
    p.copyFileProvider = [this, copy = defaults.copyFileProvider](const QString& from, const QString& to) {
      ++counts.copy;
      (copyOverride ? copyOverride : copy)(from, to);
    };
  }

  void setDataDirVariable(const QString& value) { environment.insert(QStringLiteral("QUORVELLA_DATA_DIR"), value); }
  void putPortableMarker() { dir.write(QStringLiteral("bin/portable.txt"), ""); }

  TempDir dir;
  QHash<QString, QString> environment;
  QString exe, appSupport;
  bool windows = false;
  Env buildEnv = Env::Prod;
  Counts counts;
  std::function<void(const QString&, const QString&)> renameOverride, copyOverride;
};

// Order of the sources: variable, then portable marker, then application-support folder. The first
// case has both a variable and a marker and must not be reported as portable.
TEST_F(DataDirectory, TheFirstSourceThatAppliesWins) {
  struct Case {
    const char* name;
    QString variable;  // null: unset
    bool marker;
    QString expected;
    bool portable;
  };
  const QString given = dir.file(QStringLiteral("x/y/z "));  // a trailing blank is kept
  const Case cases[] = {
      {"variable, even beside a portable marker", given, true, given, false},
      {"an empty variable counts as unset", QStringLiteral(""), false, appSupport, false},
      {"portable marker", QString(), true, dir.file(QStringLiteral("bin/qvdata")), true},
      {"neither", QString(), false, appSupport, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the reset the first case's outcome would answer for the later ones.
    resetDataDirectoryForTesting();
    environment.clear();
    // The cases share one temporary folder, so the marker of the first case would otherwise turn
    // the second one portable.
    QFile::remove(dir.file(QStringLiteral("bin/portable.txt")));
    install();
    if (!c.variable.isNull()) setDataDirVariable(c.variable);
    if (c.marker) putPortableMarker();

    EXPECT_EQ(runTask(AppDatabase::dataDirectory()), c.expected);
    EXPECT_TRUE(QFileInfo(c.expected).isDir());
    EXPECT_EQ(runTask(AppDatabase::isPortableMode()), c.portable);
    EXPECT_EQ(runTask(AppDatabase::databasePath()), c.expected + QStringLiteral("/quorvella.sqlite"));
  }
}

// All three calls are made before the first runTask waits, and QCoro tasks start when created. One
// call per provider then shows that they shared a single resolution.
TEST_F(DataDirectory, ConcurrentFirstCallersShareOneResolution) {
  auto directory = AppDatabase::dataDirectory();
  auto path = AppDatabase::databasePath();
  auto portable = AppDatabase::isPortableMode();
  EXPECT_EQ(runTask(std::move(directory)), appSupport);
  EXPECT_EQ(runTask(std::move(path)), appSupport + QStringLiteral("/quorvella.sqlite"));
  EXPECT_FALSE(runTask(std::move(portable)));
  for (const std::atomic<int>* count :
       {&counts.environment, &counts.executable, &counts.windows, &counts.env, &counts.appSupport}) {
    EXPECT_EQ(count->load(), 1);
  }
  // The fixture's defaults are a production build and no Windows, so no legacy move is tried.
  EXPECT_EQ(counts.rename + counts.copy, 0);
}

// Each case puts a file where a folder is needed, at a different source. The error of that source
// must come back from all three functions, on the first call and on repeats.
TEST_F(DataDirectory, AFolderThatCannotBeCreatedFailsEveryCallWithoutFallingBack) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool failsAtSupport;
  };
  const Case cases[] = {
      {"variable under a file",
       [this] { setDataDirVariable(dir.write(QStringLiteral("file"), "x") + QStringLiteral("/data")); }, false},
      {"portable folder taken by a file",
       [this] {
         putPortableMarker();
         dir.write(QStringLiteral("bin/qvdata"), "x");
       },
       false},
      {"application-support folder under a file",
       [this] { appSupport = dir.write(QStringLiteral("support-file"), "x") + QStringLiteral("/Quorvella"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(dir.path()).removeRecursively();
    exe = dir.write(QStringLiteral("bin/quorvella"), "");
    appSupport = dir.file(QStringLiteral("support/Quorvella/Quorvella"));
    environment.clear();
    resetDataDirectoryForTesting();
    install();
    // Runs last because it writes into the tree emptied above and may replace appSupport, which
    // the lines above set.
    c.arrange();
    // These two counts are compared per case below, so calls from the case before must not remain.
    counts.appSupport = 0;
    counts.environment = 0;

    QStringList messages;
    for (int round = 0; round < 2; ++round) {
      try {
        runTask(AppDatabase::dataDirectory());
      } catch (const FileSystemError& e) {
        messages << e.message();
      }
      try {
        runTask(AppDatabase::databasePath());
      } catch (const FileSystemError& e) {
        messages << e.message();
      }
      try {
        runTask(AppDatabase::isPortableMode());
      } catch (const FileSystemError& e) {
        messages << e.message();
      }
    }
    // Two rounds of three calls give 6 messages if every call throws; a call that returned would
    // add none. Asserted, since first() needs a non-empty list.
    ASSERT_EQ(messages.size(), 6);
    EXPECT_EQ(messages.filter(messages.first()).size(), 6);
    // One read of the environment over six calls: the failure is remembered, not tried again.
    EXPECT_EQ(counts.environment, 1);
    EXPECT_EQ(counts.appSupport, c.failsAtSupport ? 1 : 0);  // no fallback to the next source
    if (!c.failsAtSupport) {
      EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("support"))));
    }
  }
}

// The development-build move. The injected support folder "<tmp>/Quorvella/New"
// makes "<tmp>/Quorvella/Quorvella" its legacy folder.
class LegacyDevMove : public DataDirectory {
 protected:
  // The base SetUp runs first because it assigns appSupport itself. No second install() is needed,
  // as the providers read the changed fields. Only the main file and its -wal are written, so two
  // files are there to move and no -shm.
  void SetUp() override {
    DataDirectory::SetUp();
    windows = true;
    buildEnv = Env::Dev;
    appSupport = dir.file(QStringLiteral("Quorvella/New"));
    legacy = dir.file(QStringLiteral("Quorvella/Quorvella/quorvella.sqlite"));
    moved = dir.file(QStringLiteral("Quorvella/New/quorvella.sqlite"));
    dir.write(QStringLiteral("Quorvella/Quorvella/quorvella.sqlite"), "main file bytes");
    dir.write(QStringLiteral("Quorvella/Quorvella/quorvella.sqlite-wal"), "wal bytes");
  }

  // Resolves and returns what was logged meanwhile.
  QString resolveAndLog() {
    testing::internal::CaptureStderr();
    // The new folder is expected even when the move fails: a failed move must not fail the
    // resolution.
    EXPECT_EQ(runTask(AppDatabase::dataDirectory()), appSupport);
    return QString::fromStdString(testing::internal::GetCapturedStderr());
  }

  QString legacy, moved;
};

TEST_F(LegacyDevMove, CopiesTheFileAndItsCompanionsThenRenamesTheOriginals) {
  const QString log = resolveAndLog();
  EXPECT_EQ(QFile(moved).size(), QFileInfo(legacy + QStringLiteral(".pre1243")).size());
  EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("-wal")));
  EXPECT_FALSE(QFileInfo::exists(moved + QStringLiteral("-shm")));
  EXPECT_FALSE(QFileInfo::exists(legacy));
  EXPECT_TRUE(QFileInfo::exists(legacy + QStringLiteral(".pre1243")));
  EXPECT_TRUE(QFileInfo::exists(legacy + QStringLiteral("-wal.pre1243")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("Quorvella: migrated dev database from ") + legacy + QStringLiteral(" to ") + moved +
                   QStringLiteral(" (issue #1243); originals renamed to quorvella.sqlite.pre1243 (and sidecars) "
                                  "alongside them. If this machine ran a non-portable prod install from this "
                                  "path, restore by renaming quorvella.sqlite.pre1243 back to quorvella.sqlite.")))
      << log.toStdString();
}

TEST_F(LegacyDevMove, AFailedRenameIsLoggedPerFileAndTheLoopGoesOn) {
  renameOverride = [](const QString&, const QString&) { throw FileSystemError(QStringLiteral("denied")); };
  const QString log = resolveAndLog();
  // Two attempts, for the main file and the -wal: the first exception did not end the loop.
  EXPECT_EQ(counts.rename, 2);
  for (const QString& file : {legacy, legacy + QStringLiteral("-wal")}) {
    EXPECT_TRUE(log.contains(QStringLiteral("Quorvella: could not rename old dev database file ") + file +
                             QStringLiteral(" after migration (denied) - leaving it in place, the new copy at ") +
                             moved + QStringLiteral(" is unaffected.")))
        << log.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
  }
  EXPECT_TRUE(QFileInfo::exists(moved));
  EXPECT_TRUE(log.contains(QStringLiteral("Quorvella: migrated dev database from ")));
}

TEST_F(LegacyDevMove, AShortCopyRemovesEveryCopyAndLeavesTheOriginals) {
  copyOverride = [](const QString& from, const QString& to) {
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) throw FileSystemError(to);
    // Drops the last 4 bytes: the 15 bytes of "main file bytes" become 11, the sizes named in the
    // message below.
    out.write(in.readAll().chopped(4));
  };
  const QString log = resolveAndLog();
  const QString error = QStringLiteral("copied database size mismatch (old 15 bytes, new 11 bytes)");
  EXPECT_TRUE(log.contains(QStringLiteral("Quorvella: dev database migration failed (") + error +
                           QStringLiteral(") - leaving the existing data at ") + legacy +
                           QStringLiteral(" untouched.")))
      << log.toStdString();
  EXPECT_TRUE(QDir(appSupport).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(legacy));
  EXPECT_TRUE(QFileInfo::exists(legacy + QStringLiteral("-wal")));
  EXPECT_EQ(counts.rename, 0);
}

TEST_F(LegacyDevMove, TouchesNothingWhenTheNewFileExistsOrTheBuildIsNotDev) {
  struct Case {
    const char* name;
    Env env;
    bool newFileExists;
  };
  for (const Case& c :
       {Case{"new file exists", Env::Dev, true}, Case{"prod", Env::Prod, false}, Case{"stg", Env::Stg, false}}) {
    SCOPED_TRACE(c.name);
    resetDataDirectoryForTesting();
    install();
    buildEnv = c.env;
    if (c.newFileExists) dir.write(QStringLiteral("Quorvella/New/quorvella.sqlite"), "newer");
    const QString log = resolveAndLog();
    EXPECT_EQ(counts.copy + counts.rename, 0);
    EXPECT_TRUE(QFileInfo::exists(legacy));
    // The words "dev database" occur in the success, rename-failure and copy-failure lines, so
    // this rules out all three.
    EXPECT_FALSE(log.contains(QStringLiteral("dev database")));
    EXPECT_EQ(QFileInfo::exists(moved), c.newFileExists);
    // A new file left behind would itself stop the move and hide whether the build environment
    // does.
    QFile::remove(moved);
  }
}

}  // namespace
