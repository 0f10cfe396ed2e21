// The cloud backup status the account strip's backup line follows: when
// the hub fetches it, how long it waits, what it retries and which answer
// wins.

#include "hub_backups_fixture.h"

#include "backup/remote_backup_store.h"
#include "fakes/recording_neighbours.h"
#include "screens/band_hub/account_strip.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "ui/foundation/navigator.h"

#include <gtest/gtest.h>
#include <QGuiApplication>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kUid = u"u1"_s;

// Status fetches go to a scripted cloud backup that records the uid of each call. Answers put in
// `next` beforehand are handed out in order; a fetch that finds none stays pending until `answer`
// is called, which serves the oldest pending one first.
class HubBackupStatusTest : public HubBackupsTest {
 protected:
  QString line() {
    // Drained first, so the text reflects answers and signals that were just sent. Without a hub
    // or a strip the line is empty.
    drainEvents();
    qv::detail::AccountStrip* strip = hub ? hub->accountStrip() : nullptr;
    return strip ? strip->backupLineText() : QString();
  }
  // Moves the app clock and the hub's timers on together.
  void wait(std::chrono::milliseconds by) {
    // The clock moves before the timers, so a timer that fires here already sees the later time.
    // The other way round, an age or a remaining wait worked out in its callback would be too
    // short.
    clock.advanceMs(by.count());
    timers.advance(by);
    drainEvents();
  }
  void givenSignedIn(const AuthUser& user) { signIns->user = user; }
  static std::exception_ptr signInRequired() { return std::make_exception_ptr(CloudBackupSignInRequired()); }
  void stripImage(const QString& name) {
    drainEvents();
    snapshot(u"backup_line_"_s + name);
  }
};

TEST_F(HubBackupStatusTest, ASignInFetchesAtOnceAndTheLineWaitsTenSecondsBeforeItGivesUpUntilTheStatusComes) {
  givenSignInHub();
  EXPECT_TRUE(cloud->statusCalls.isEmpty());
  signIns->send(account(kUid, u"ada@example.com"_s));
  drainEvents();
  EXPECT_EQ(cloud->statusCalls, QStringList{kUid});
  EXPECT_EQ(line(), u"Checking backup..."_s);
  stripImage(u"checking"_s);

  // 9999 ms is still inside the wait and one more millisecond completes the ten seconds, which
  // pins the limit exactly.
  wait(9999ms);
  EXPECT_EQ(line(), u"Checking backup..."_s);
  wait(1ms);
  EXPECT_EQ(line(), u"Can't check backup right now"_s);
  stripImage(u"cant_check"_s);

  // Giving up changes only the line; the fetch itself stays pending, so a late answer still
  // replaces the text.
  cloud->answer(ScriptedCloudBackup::backedUpHere(5));
  EXPECT_EQ(line(), u"Backed up 5m ago"_s);
  EXPECT_FALSE(hub->state().backupStatusFetching);
  EXPECT_FALSE(cloud->starts.contains(kUid)) << "a finished fetch clears its start";
  stripImage(u"backed_up"_s);
}

TEST_F(HubBackupStatusTest, TheOtherStatusesShowAsTheirOwnLines) {
  givenSignedIn(account(kUid, u"ada@example.com"_s));
  CloudBackupStatus other = ScriptedCloudBackup::backedUpHere(60);
  // Only the device id differs from a backup made here, so it alone decides which line shows.
  other.account->deviceId = u"tour-laptop"_s;
  // The first answer, without an account, serves the fetch on opening; the second serves the
  // refetch that the completed backup sets off below.
  cloud->next = {CloudBackupStatus{.thisDeviceId = u"this-device"_s, .account = std::nullopt, .legacy = {}}, other};
  givenSignInHub();
  EXPECT_EQ(line(), u"Automatic backup on - first backup pending"_s);
  stripImage(u"first_pending"_s);
  cloud->completed.add(kUid);
  drainEvents();
  EXPECT_EQ(line(), u"Backup protects another device"_s);
  stripImage(u"other_device"_s);
}

TEST_F(HubBackupStatusTest, AHubReopenedWhileTheFetchIsPendingWaitsOnlyTheRestOfTheTenSeconds) {
  givenSignedIn(account(kUid));
  givenSignInHub();
  ASSERT_EQ(cloud->statusCalls.size(), 1);
  // Four seconds pass under the first hub. Under the second, 5.9 s make 9.9 s in all and still
  // show the check; the last 0.1 s reaches ten. The wait thus runs from the first fetch, though
  // the new hub sends a call of its own.
  wait(4s);
  navigator->pop();
  drainEvents();
  ASSERT_EQ(hub, nullptr);

  givenHub();
  EXPECT_EQ(cloud->statusCalls.size(), 2);
  wait(5900ms);
  EXPECT_EQ(line(), u"Checking backup..."_s);
  wait(100ms);
  EXPECT_EQ(line(), u"Can't check backup right now"_s);
  // The closed hub's answer changes nothing; the open one's shows.
  cloud->answer(ScriptedCloudBackup::backedUpHere(1));
  EXPECT_EQ(line(), u"Can't check backup right now"_s);
  cloud->answer(ScriptedCloudBackup::backedUpHere(2));
  EXPECT_EQ(line(), u"Backed up 2m ago"_s);
}

TEST_F(HubBackupStatusTest, AResumeRefetchesOnlyWhenTheLastStatusIsThirtySecondsOld) {
  givenSignedIn(account(kUid));
  cloud->next = {ScriptedCloudBackup::backedUpHere(1), ScriptedCloudBackup::backedUpHere(1)};
  givenSignInHub();
  ASSERT_EQ(cloud->statusCalls.size(), 1);
  // The status came at 0 s. At 20 s a resume sends nothing; ten seconds later it is exactly 30 s
  // old, and that is already enough for a new fetch.
  wait(20s);
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  drainEvents();
  EXPECT_EQ(cloud->statusCalls.size(), 1);
  wait(10s);
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  drainEvents();
  EXPECT_EQ(cloud->statusCalls.size(), 2);
}

TEST_F(HubBackupStatusTest, AGuestIsNotTrackedAndCannotOpenTheCloudBackup) {
  givenSignedIn(guest(u"g1"_s));
  givenSignInHub();
  EXPECT_TRUE(cloud->statusCalls.isEmpty());
  EXPECT_FALSE(hub->state().backupStatusUid.has_value());
  EXPECT_FALSE(command(u"band.cloudBackup"_s).isEnabled());
  EXPECT_EQ(line(), u"Ready to back up your bands"_s);
  EXPECT_EQ(hub->accountStrip()->backupButton(), nullptr);
  stripImage(u"guest"_s);
}

TEST_F(HubBackupStatusTest, AMissingSignInIsAskedAgainAfterOneTwoAndFourSecondsThenLogged) {
  // Four failures cover the first call and its three retries.
  cloud->next = {signInRequired(), signInRequired(), signInRequired(), signInRequired()};
  CapturedStderr log;
  givenSignInHub();
  signIns->send(account(kUid));
  drainEvents();
  // Each entry is a further wait and the calls expected after it. Counted from the sign-in, the
  // calls come at 0, 1, 3 and 7 s; the last entry runs on to 15 s to show that no fifth follows.
  const std::vector<std::pair<std::chrono::milliseconds, int>> steps{{999ms, 1}, {1ms, 2}, {2s, 3}, {4s, 4}, {8s, 4}};
  for (const auto& [by, calls] : steps) {
    wait(by);
    EXPECT_EQ(cloud->statusCalls.size(), calls) << by.count();
  }
  EXPECT_TRUE(log.finish().contains(u"Band Hub backup status refresh failed: "_s));
  EXPECT_FALSE(hub->state().backupStatusFetching);
  EXPECT_EQ(line(), u"Can't check backup right now"_s);
}

TEST_F(HubBackupStatusTest, ANewerFetchWinsAndACompletedAutomaticBackupOfTheTrackedUidRefetches) {
  givenSignedIn(account(kUid));
  givenSignInHub();
  // The completion of another uid's backup must not cause a fetch; only the tracked one does.
  cloud->completed.add(u"someone-else"_s);
  drainEvents();
  EXPECT_EQ(cloud->statusCalls.size(), 1);
  cloud->completed.add(kUid);
  drainEvents();
  ASSERT_EQ(cloud->statusCalls.size(), 2);

  // This goes to the first fetch, which the second has replaced. It is dropped, and the hub still
  // counts as fetching because the second is unanswered.
  cloud->answer(ScriptedCloudBackup::backedUpHere(90));
  EXPECT_FALSE(hub->state().backupStatusLoaded) << "the older fetch's answer is dropped";
  EXPECT_TRUE(hub->state().backupStatusFetching);
  cloud->answer(ScriptedCloudBackup::backedUpHere(3));
  EXPECT_EQ(line(), u"Backed up 3m ago"_s);
  EXPECT_FALSE(hub->state().backupStatusFetching);
}

TEST_F(HubBackupStatusTest, APausedGuardFetchesNothingAndItsEndFetches) {
  // Paused before the hub opens, so neither the sign-in nor the opening may fetch.
  guard->setPaused(true);
  givenSignedIn(account(kUid));
  givenSignInHub();
  EXPECT_TRUE(cloud->statusCalls.isEmpty());
  EXPECT_EQ(line(), u"Backup paused"_s);
  stripImage(u"paused"_s);

  // Queued before the pause ends, because the end itself starts the fetch.
  cloud->next = {ScriptedCloudBackup::backedUpHere(4)};
  guard->setPaused(false);
  drainEvents();
  EXPECT_EQ(cloud->statusCalls.size(), 1);
  EXPECT_EQ(line(), u"Backed up 4m ago"_s);
}

TEST_F(HubBackupStatusTest, ClosingTheCloudBackupDialogFetchesTheStatusAgain) {
  givenSignedIn(account(kUid));
  cloud->next = {ScriptedCloudBackup::backedUpHere(1), ScriptedCloudBackup::backedUpHere(1)};
  givenSignInHub();
  ASSERT_EQ(cloud->statusCalls.size(), 1);
  ASSERT_NE(hub->accountStrip()->backupButton(), nullptr);
  hub->accountStrip()->backupButton()->click();
  pumpUntil([&] { return topDialog() && topDialog()->isVisible(); });
  // Counted once the dialog is open, so calls made while opening it don't matter and only the one
  // after closing is measured.
  const qsizetype opened = cloud->statusCalls.size();
  // Replaces whatever is left in the queue, so the fetch after closing gets the two-minute answer
  // and the line proves that it was used.
  cloud->next = {ScriptedCloudBackup::backedUpHere(2)};
  key(Qt::Key_Escape);
  pumpUntil([&] { return topDialog() == nullptr; });
  drainEvents();
  EXPECT_EQ(cloud->statusCalls.size(), opened + 1);
  EXPECT_EQ(line(), u"Backed up 2m ago"_s);
}

}  // namespace
