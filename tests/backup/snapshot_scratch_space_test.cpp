/*
 * Runs SnapshotScratchSpace on a real temporary folder, with fake timers for the waits between
 * delete tries. A call to use() makes a fresh workspace folder under the scratch folder, hands the
 * action a file path in it and removes the folder again, whether or not the action throws. The
 * same call sweeps old folders, so the sweep tests plant aged folders or links first and then
 * trigger everything through useOnce(). Ages are real file times set against the wall clock, not
 * fake time.
 */
#include "backup/snapshot_scratch_space.h"
#include "core/errors.h"
#include "fakes/fake_timers.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Given to use() and also put in the names of planted folders, since the sweeps match folders by
// this prefix.
const QString kPrefix = u"quorvella_cloud_backup_"_s;

// Sets the last modification of `path` itself (a link is not followed).
void ageBy(const QString& path, std::chrono::minutes age) {
  // lutimes takes whole seconds since the epoch: 61min becomes 3660 s before now.
  const qint64 when = QDateTime::currentSecsSinceEpoch() - std::chrono::seconds(age).count();
  // The first entry is the access time, the second the modification time.
  const timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
  // ASSERT in a helper returns from the helper only; the calling test runs on, though it is marked
  // failed.
  ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
}

// The age is set last, because creating the folder sets its modification time to now.
QString makeFolder(const QString& path, std::chrono::minutes age) {
  QDir().mkpath(path);
  ageBy(path, age);
  return path;
}

class ScratchSpaceTest : public ::testing::Test {
 protected:
  QString scratch() const { return root_.file(QString::fromLatin1(kScratchFolderName)); }
  // One use that only looks at the path it got.
  QString useOnce(const QString& prefix = kPrefix) {
    // The action takes its path by value, so the coroutine frame holds its own copy.
    return runTask(space_.use<QString>(prefix, [](QString path) -> QCoro::Task<QString> {
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly)) throw StateError(u"cannot write the workspace file"_s);
      co_return path;
    }));
  }

  // space_ is built from root_ and timers_, so both must be declared before it; it is also
  // destroyed before them.
  TempDir root_;
  FakeTimers timers_;
  SnapshotScratchSpace space_{root_.path(), timers_};
};

TEST_F(ScratchSpaceTest, Use_RunsOnAFileInANewPrivateFolder_AndRemovesTheFolderAfterSuccessAndFailure) {
  const QString path = useOnce();

  const QFileInfo file(path);
  EXPECT_EQ(file.fileName(), u"snapshot.sqlite"_s);
  // section(0, -2) drops the last path part, the workspace folder's own name, which leaves the
  // scratch folder.
  EXPECT_EQ(file.absoluteDir().absolutePath().section(u'/', 0, -2), QFileInfo(scratch()).absoluteFilePath());
  EXPECT_TRUE(file.absoluteDir().dirName().startsWith(kPrefix));
  EXPECT_FALSE(QFileInfo::exists(file.absolutePath()));

  QString failedIn;
  // The unreachable co_return makes this lambda a coroutine, so the error travels through the task
  // instead of leaving the call directly.
  std::function<QCoro::Task<>(QString)> failing = [&failedIn](QString workspace) -> QCoro::Task<> {
    failedIn = workspace;
    throw StateError(u"action failed"_s);
    co_return;
  };
  EXPECT_THROW(runTask(space_.use<void>(kPrefix, failing)), StateError);
  ASSERT_FALSE(failedIn.isEmpty());
  EXPECT_NE(failedIn, path);
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(failedIn).absolutePath()));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(scratch()).constData(), &info), 0);
  // Owner-only access; the stat above also shows that the shared scratch folder outlives both
  // workspaces.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ScratchSpaceTest, DeleteWithRetries_TriesFourTimesAtTheWaits_ThenLogsAndGivesFalse) {
  CapturedStderr log;
  int tries = 0;
  std::optional<bool> outcome;
  auto failing = [&tries]() -> QCoro::Task<> {
    ++tries;
    throw StateError(u"still held"_s);
    co_return;
  };
  auto deleting = [&]() -> QCoro::Task<> {
    auto trying = SnapshotScratchSpace::deleteWithRetries(failing, defaultCleanupDelays(), timers_);
    outcome = co_await std::move(trying);
  };
  // The lambda's captures live in the closure, not in the coroutine frame, so `deleting` must
  // outlive `running`.
  QCoro::Task<> running = deleting();

  // `by` is added to the time already passed, so the tries fall at 0, 100, 400 and 1000 ms; each
  // wait is checked 1 ms before its end too.
  const struct {
    std::chrono::milliseconds by;
    int tries;
  } steps[] = {{0ms, 1}, {99ms, 1}, {1ms, 2}, {299ms, 2}, {1ms, 3}, {599ms, 3}, {1ms, 4}};
  for (const auto& step : steps) {
    timers_.advance(step.by);
    drainEvents();
    EXPECT_EQ(tries, step.tries) << "after " << step.by.count() << " ms more";
  }
  pumpUntil([&] { return outcome.has_value(); });
  // An empty optional does not equal false, so this also needs a result to have arrived.
  EXPECT_EQ(outcome, false);
  EXPECT_TRUE(log.finish().contains(u"Snapshot workspace cleanup failed: still held"_s));

  // Nobody advances the fake timers here: a first try that succeeds must finish without a wait.
  int laterTries = 0;
  EXPECT_TRUE(runTask(SnapshotScratchSpace::deleteWithRetries(
      [&laterTries]() -> QCoro::Task<> {
        ++laterTries;
        co_return;
      },
      defaultCleanupDelays(), timers_)));
  EXPECT_EQ(laterTries, 1);
}

TEST_F(ScratchSpaceTest, StaleSweep_RemovesOwnFoldersOlderThanAnHour_AndLeavesTheRest) {
  createFolder(scratch());
  const QString old = makeFolder(scratch() + u"/"_s + kPrefix + u"old"_s, 61min);
  const QString young = makeFolder(scratch() + u"/"_s + kPrefix + u"young"_s, 59min);
  // Old enough to go, but its prefix differs from the one passed to use().
  const QString otherPrefix = makeFolder(scratch() + u"/quorvella_cloud_restore_old"_s, 120min);

  useOnce();

  EXPECT_FALSE(QFileInfo::exists(old));
  EXPECT_TRUE(QFileInfo::exists(young));
  EXPECT_TRUE(QFileInfo::exists(otherPrefix));
}

TEST_F(ScratchSpaceTest, LegacySweep_RunsOnceOverTheRoot_AndLeavesItsMarker) {
  const QString legacy = makeFolder(root_.file(kPrefix + u"legacy"_s), 90min);

  useOnce();
  EXPECT_FALSE(QFileInfo::exists(legacy));
  EXPECT_TRUE(QFileInfo::exists(scratch() + u"/legacy-sweep-done.marker"_s));

  // As old as the legacy folder above, so only the marker left by the first use explains why it
  // stays.
  const QString later = makeFolder(root_.file(kPrefix + u"later"_s), 90min);
  useOnce();
  EXPECT_TRUE(QFileInfo::exists(later));
}

TEST_F(ScratchSpaceTest, PlantedSymlinks_SurviveBothSweeps_AndTheirTargetsStayIntact) {
  const TempDir elsewhere;
  const QString precious = elsewhere.write(u"precious.txt"_s, "keep me");
  createFolder(scratch());
  const QString inScratch = scratch() + u"/"_s + kPrefix + u"link"_s;
  const QString inRoot = root_.file(kPrefix + u"link"_s);
  // One link lies where the stale sweep looks and one where the legacy sweep looks; no marker
  // exists yet, so a single use runs both.
  for (const QString& link : {inScratch, inRoot}) {
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), QFile::encodeName(link).constData()), 0);
    ageBy(link, 120min);
  }

  useOnce();

  // isSymLink looks at the link itself, while exists() would follow it to the target.
  for (const QString& link : {inScratch, inRoot}) EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
  EXPECT_EQ(QFile(precious).size(), 7);
}

TEST(ScratchRoot, IsAPrivateFolderOfThisUser) {
  const QString root = privateScratchRoot();
  ASSERT_FALSE(root.isEmpty());
  struct stat info {};
  // lstat does not follow a link, so a link to a folder would fail the S_ISDIR check.
  ASSERT_EQ(::lstat(QFile::encodeName(root).constData(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, ::getuid());
  EXPECT_EQ(info.st_mode & 077, 0u);
}

}  // namespace
