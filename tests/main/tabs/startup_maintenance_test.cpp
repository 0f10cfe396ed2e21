// The maintenance each new shell starts, its exit lines and failures, and
// the version checks over the loopback manifest.
#include "art/song_scoped_file_store.h"
#include "config/build_info.h"
#include "core/error_hooks.h"
#include "core/exit_flag.h"
#include "db/exit_guard.h"
#include "fakes/fake_download_site.h"
#include "main/shell/app_tab_shell.h"
#include "main_test_support.h"
#include "settings/in_memory_settings_repository.h"
#include "support/run_task.h"
#include "tab_shell_fixture.h"
#include "ui/foundation/navigator.h"
#include "updates/update_check_controller.h"

#include <gtest/gtest.h>
#include <QDateTime>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Runs the shell's background maintenance against real rows and files. The exit flag and the
// uncaught-error hook are process-wide, so each test that changes them relies on TearDown to put
// them back.
class StartupMaintenance : public TabShellTest {
 protected:
  void TearDown() override {
    resetExitInFlightForTesting();
    // Handlers installed by the tests capture locals of the test body by reference, and those are
    // gone by now. The handler must be replaced before the base class processes more events.
    setUncaughtErrorHandler(previousHandler);
    TabShellTest::TearDown();
  }

  // Inputs whose sweep spares nothing the test wrote.
  TabShellInputs sweepingInputs(const QString& bandId) {
    TabShellInputs inputs = inputsFor(bandId);
    // The cut-off lies one hour ahead, so files written a moment ago count as older than it and
    // lose the protection that files of the current run have.
    inputs.orphanFilesSparedSince = QDateTime::currentDateTimeUtc().addSecs(3600);
    return inputs;
  }
  void givenFilesWithAndWithoutRows() {
    seedSongs(kLocalBand, 2);
    // Song 1 gets a chart row and song 2 an art row, which leaves the two orphan files in kFiles
    // without a row. The files on disk carry the song's id and not the row's file_name, so it is
    // the id that ties a file to its row.
    exec(
        u"INSERT INTO pdf_charts (song_id, file_name, byte_size, updated_at) VALUES ('seed-band-local-1', 'c.pdf', 5, 1)"_s,
        {}, {u"pdf_charts"_s});
    exec(
        u"INSERT INTO song_art (song_id, file_name, byte_size, updated_at) VALUES ('seed-band-local-2', 'a.jpg', 5, 1)"_s,
        {}, {u"song_art"_s});
    for (const QString& file : kFiles) writeDataFile(file);
  }
  void waitForMaintenance() {
    pumpUntil([] { return runningStartupMaintenances() == 0; });
  }
  // A shell not placed anywhere: its maintenance has begun and waits for
  // the database.
  std::unique_ptr<qv::detail::AppTabShell> startedShell() {
    auto started = std::make_unique<qv::detail::AppTabShell>(inputsFor(kLocalBand));
    // The constructor alone starts the maintenance. A count of exactly one also shows that none is
    // left over from an earlier test.
    EXPECT_EQ(runningStartupMaintenances(), 1);
    return started;
  }

  const QStringList kFiles{u"pdf_charts/seed-band-local-1.pdf"_s, u"pdf_charts/orphan.pdf"_s,
                           u"song_art/seed-band-local-2.jpg"_s, u"song_art/orphan.jpg"_s};
  // Holds what setUncaughtErrorHandler returned in the tests that install a handler of their own.
  UncaughtErrorHandler previousHandler;
};

TEST_F(StartupMaintenance, PurgesExpiredTrashAndOrphanFilesKeepingFilesWithRowsAndRunsAgainAtABandSwitch) {
  givenFilesWithAndWithoutRows();
  // The ages sit one day either side of each limit: 91 and 89 days around 90 for the local band,
  // 366 and 364 around 365 for the synced one.
  trashSong(u"local-91"_s, kLocalBand, 91);
  trashSong(u"local-89"_s, kLocalBand, 89);
  trashSong(u"cloud-366"_s, kSyncedBand, 366);
  trashSong(u"cloud-364"_s, kSyncedBand, 364);
  showShell(sweepingInputs(kLocalBand));
  waitForMaintenance();
  EXPECT_EQ(count(u"songs"_s, u"id LIKE 'local-%'"_s), 1) << "90 days for a local band";
  EXPECT_EQ(count(u"songs"_s, u"id = 'local-89'"_s), 1);
  EXPECT_EQ(count(u"songs"_s, u"id LIKE 'cloud-%'"_s), 2) << "another band is not this shell's";
  EXPECT_TRUE(dataFileExists(u"pdf_charts/seed-band-local-1.pdf"_s));
  EXPECT_FALSE(dataFileExists(u"pdf_charts/orphan.pdf"_s));
  EXPECT_TRUE(dataFileExists(u"song_art/seed-band-local-2.jpg"_s));
  EXPECT_FALSE(dataFileExists(u"song_art/orphan.jpg"_s));

  // Written after the first sweep has finished, so its disappearance can only come from the second
  // shell's maintenance.
  writeDataFile(u"song_art/second.jpg"_s);
  switchShell(sweepingInputs(kSyncedBand));
  waitForMaintenance();
  EXPECT_EQ(count(u"songs"_s, u"id LIKE 'cloud-%'"_s), 1) << "365 days for a cloud band";
  EXPECT_EQ(count(u"songs"_s, u"id = 'cloud-364'"_s), 1);
  EXPECT_FALSE(dataFileExists(u"song_art/second.jpg"_s));
}

TEST_F(StartupMaintenance, ByDefaultFilesWrittenByThisRunAreSpared) {
  givenFilesWithAndWithoutRows();
  // The inputs keep their default cut-off here, so even the orphans survive, unlike in the test
  // above.
  showShell(inputsFor(kLocalBand));
  waitForMaintenance();
  for (const QString& file : kFiles) EXPECT_TRUE(dataFileExists(file)) << file.toStdString();
}

TEST_F(StartupMaintenance, WithTheExitInFlightItWritesItsExitLineAndTouchesNothing) {
  givenFilesWithAndWithoutRows();
  trashSong(u"local-91"_s, kLocalBand, 91);
  // Raised before the shell exists, so the maintenance meets the flag from its very start. The
  // 91-day song and the orphans are what a normal run would have removed.
  setExitInFlight();
  testing::internal::CaptureStderr();
  showShell(sweepingInputs(kLocalBand));
  waitForMaintenance();
  const QStringList exits = exitLines(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(exits.contains(u"exit: startup maintenance abandoned"_s)) << exits.join(u'\n').toStdString();
  EXPECT_EQ(count(u"songs"_s, u"id = 'local-91'"_s), 1);
  for (const QString& file : kFiles) EXPECT_TRUE(dataFileExists(file)) << file.toStdString();
}

TEST_F(StartupMaintenance, FailuresAfterTheExitBeganWriteTheirExitLinesAndReachNoHook) {
  int reported = 0;
  // The comma expression counts the call and then returns true. The count has to stay at zero.
  previousHandler = setUncaughtErrorHandler([&](std::exception_ptr, const QString&) { return ++reported, true; });
  testing::internal::CaptureStderr();
  const auto started = startedShell();
  // The order matters: the maintenance is already waiting for the database when the exit begins,
  // and only then does the database close under it. The resulting failure therefore falls inside
  // the exit.
  setExitInFlight();
  runTask(db().close());
  waitForMaintenance();
  drainEvents();
  const QStringList exits = exitLines(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(exits.contains(u"exit: startup maintenance abandoned"_s)) << exits.join(u'\n').toStdString();
  EXPECT_EQ(reported, 0);
}

TEST_F(StartupMaintenance, TheTrashWatchCutOffByTheExitWritesItsExitLine) {
  showShell(inputsFor(kLocalBand));
  // The maintenance has to end before the exit flag goes up, so that the trash watch is what the
  // exit cuts off.
  waitForMaintenance();
  testing::internal::CaptureStderr();
  setExitInFlight();
  // A write the watch reads again after the database has closed.
  QCoro::Task<StatementResult> trashing = db().customStatement(
      u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted) "
      "VALUES ('late', 'band-local', 'Late', '', 1, 'u', 1)"_s,
      {}, {u"songs"_s});
  QCoro::Task<> closing = db().close();
  // QCoro tasks start when they are called, so the write and the close are both under way before
  // either is awaited. Awaiting the write before calling close would let the watch read from an
  // open database.
  runTask(std::move(trashing));
  runTask(std::move(closing));
  drainEvents();
  const QStringList exits = exitLines(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(exits.contains(u"exit: trash watch abandoned"_s)) << exits.join(u'\n').toStdString();
}

TEST_F(StartupMaintenance, ADisposedShellWithTheDatabaseClosedLogsItsLine) {
  testing::internal::CaptureStderr();
  // The shell is destroyed as soon as it has started its maintenance, which lives on without it
  // and is still counted as running.
  startedShell().reset();
  runTask(db().close());
  waitForMaintenance();
  // No exit is in flight here, so the message is an ordinary log line and is looked for among all
  // lines instead of the exit lines.
  const QStringList logged = lines(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(logged.contains(u"startup maintenance abandoned: shell disposed, database closed"_s))
      << logged.join(u'\n').toStdString();
}

TEST_F(StartupMaintenance, AnyOtherFailureReachesTheUncaughtErrorHook) {
  std::vector<std::exception_ptr> reported;
  previousHandler = setUncaughtErrorHandler([&](std::exception_ptr error, const QString&) {
    reported.push_back(error);
    return true;
  });
  // The shell stays alive and no exit is flagged, so neither of the excuses in the tests above
  // applies and the closed database has to be reported.
  const auto started = startedShell();
  runTask(db().close());
  waitForMaintenance();
  drainEvents();
  // The size is asserted because the next line reads the first element.
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_TRUE(isDatabaseClosedError(reported[0]));
}

// Points the shell's version checks at a local fake site. The update controller and the
// minimum-version gate are process-wide, so they are reset on both sides of each test to keep one
// test's result from reaching the next.
class ShellVersionChecks : public TabShellTest {
 protected:
  void SetUp() override {
    TabShellTest::SetUp();
    UpdateCheckController::resetForTesting();
    MinVersionGate::resetForTesting();
  }
  void TearDown() override {
    // The base class destroys the shell and drains its events first. Resetting earlier would let
    // work still in progress write into the fresh state.
    TabShellTest::TearDown();
    UpdateCheckController::resetForTesting();
    MinVersionGate::resetForTesting();
  }
  TabShellInputs inputsOver(bool seededNow) {
    TabShellInputs inputs = inputsFor(kLocalBand);
    inputs.seededNow = seededNow;
    // Each call makes new, empty settings, so nothing an earlier shell stored about updates
    // affects the next one.
    inputs.services.updates.settings = std::make_shared<InMemorySettingsRepository>();
    inputs.services.updates.manifest = ManifestClient{.manifestUrl = site.baseUrl() + u"/latest.json"_s};
    inputs.services.updates.downloadPage = u"https://example.invalid/download"_s;
    return inputs;
  }
  bool updateDialogShown() const {
    return navigator->currentRoute()->findChild<QWidget*>(u"update-available-dialog"_s) != nullptr;
  }

  FakeDownloadSite site;
};

TEST_F(ShellVersionChecks, ANewerVersionShowsTheDialogAfterTheFirstFrameUnlessThisLaunchSeeded) {
  site.publish(u"999.0.0"_s, u"\"minimumVersion\":\"999.0.0\""_s);
  for (const bool seeded : {true, false}) {
    SCOPED_TRACE(seeded);
    // Without this reset the second round would find the first round's finished check. The gate is
    // left alone, as its answer is read once after the loop.
    UpdateCheckController::resetForTesting();
    showShell(inputsOver(seeded));
    UpdateCheckController& updates = UpdateCheckController::instance();
    // The check is over once the state is neither of these two. Looking for the dialog sooner
    // would pass the seeded case for the wrong reason.
    pumpUntil([&] {
      return updates.state() != UpdateCheckState::notChecked && updates.state() != UpdateCheckState::checking;
    });
    drainEvents();
    EXPECT_EQ(updates.latestVersion(), std::optional<QString>(u"999.0.0"_s));
    // The seeded launch finds the same version but must keep the dialog back, while the other
    // launch must open it.
    EXPECT_EQ(updateDialogShown(), !seeded);
    EXPECT_TRUE(updates.dialogPending()) << "open, or left pending by a seeded launch";
  }
  EXPECT_TRUE(MinVersionGate::instance().belowMinimum());
}

TEST_F(ShellVersionChecks, TheMinimumVersionCheckRunsOncePerProcess) {
  site.publish(u"999.0.0"_s, u"\"minimumVersion\":\"0.0.1\""_s);
  showShell(inputsOver(true));
  // Waiting for the request as well as the maintenance makes sure the first check has really
  // reached the site before the manifest changes.
  pumpUntil([&] { return site.requestCount() >= 1 && runningStartupMaintenances() == 0; });
  drainEvents();
  EXPECT_FALSE(MinVersionGate::instance().belowMinimum());
  // This minimum would put the build below it, so a second check would flip the gate to true. The
  // gate staying false shows that the first answer was kept.
  site.publish(u"999.0.0"_s, u"\"minimumVersion\":\"999.0.0\""_s);
  switchShell(inputsOver(true));
  drainEvents();
  EXPECT_FALSE(MinVersionGate::instance().belowMinimum()) << "the second shell shares the first check";
  EXPECT_EQ(site.requestCount(), 1);
}

}  // namespace
