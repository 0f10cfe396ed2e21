/*
 * Runs the update check and the minimum-version gate against a fake download site, with settings
 * held in memory. Both controllers are process-wide and keep their first check, so the fixture
 * resets them around each test. A test publishes a manifest, drives checkOnce to its end through
 * runTask, then reads the controller's state. Signal spies and the site's request count show when
 * listeners are told and when one fetch serves both controllers.
 */
#include "updates/update_check_controller.h"

#include "fakes/fake_download_site.h"
#include "settings/in_memory_settings_repository.h"
#include "support/run_task.h"
#include "updates/site_manifest_client.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace qv {
namespace {

using test::clientOf;
using test::FakeDownloadSite;
using test::runTask;

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { resetAll(); }
  void TearDown() override { resetAll(); }
  // The resets must also forget the manifest fetched for the process: the first test publishes
  // 2.5.0 after calling this and expects the next check to see it.
  static void resetAll() {
    UpdateCheckController::resetForTesting();
    MinVersionGate::resetForTesting();
  }

  // Bound when the fixture is constructed, before SetUp, and still used after later resets. A
  // reset therefore has to clear the object in place; replacing it would leave these references
  // dangling.
  UpdateCheckController& updates = UpdateCheckController::instance();
  MinVersionGate& gate = MinVersionGate::instance();
};

// With nullopt the key is absent altogether, which stands for a user who never dismissed an
// update.
std::shared_ptr<InMemorySettingsRepository> settingsWith(std::optional<QString> dismissedAt) {
  SettingsMap values;
  if (dismissedAt) values.set(QStringLiteral("update_dismissed_at_version"), *dismissedAt);
  return std::make_shared<InMemorySettingsRepository>(values);
}

// The stored value is the installed version at the time of dismissal, not the release that was
// offered. Dismissed at 2.3.0, the dialog stays away while 2.3.0 runs; once 2.4.0 runs, the same
// stored 2.3.0 no longer matches and 2.5.0 is announced.
TEST_F(UpdateCheckTest, ASilencedInstalledVersionKnowsTheUpdateButOwesNoDialogUntilItChanges) {
  FakeDownloadSite site;
  site.publish(QStringLiteral("2.4.0"));
  QSignalSpy changed(&updates, &UpdateCheckController::changed);
  runTask(updates.checkOnce(QStringLiteral("2.3.0"), settingsWith(QStringLiteral("2.3.0")), clientOf(site)));
  EXPECT_EQ(updates.latestVersion(), QStringLiteral("2.4.0"));
  EXPECT_FALSE(updates.dialogPending());
  EXPECT_EQ(updates.state(), UpdateCheckState::dismissed);
  // Listeners are told even without a dialog, because latestVersion changed.
  EXPECT_EQ(changed.count(), 1);

  resetAll();
  site.publish(QStringLiteral("2.5.0"));
  runTask(updates.checkOnce(QStringLiteral("2.4.0"), settingsWith(QStringLiteral("2.3.0")), clientOf(site)));
  EXPECT_EQ(updates.latestVersion(), QStringLiteral("2.5.0"));
  EXPECT_TRUE(updates.dialogPending());
  EXPECT_EQ(updates.state(), UpdateCheckState::dialogDue);
}

// The first round has no manifest; the second offers 2.3.0 to an installed 2.3.0, and an equal
// version is not an update.
TEST_F(UpdateCheckTest, NoManifestOrNoNewerOneLeavesEverythingAsItWas) {
  for (const bool publish : {false, true}) {
    resetAll();
    FakeDownloadSite site;
    if (publish) site.publish(QStringLiteral("2.3.0"));
    QSignalSpy changed(&updates, &UpdateCheckController::changed);
    runTask(updates.checkOnce(QStringLiteral("2.3.0"), settingsWith(std::nullopt), clientOf(site)));
    EXPECT_FALSE(updates.latestVersion());
    EXPECT_EQ(updates.state(), UpdateCheckState::noUpdate);
    EXPECT_EQ(changed.count(), 0);
  }
}

TEST_F(UpdateCheckTest, DismissWritesTheInstalledVersionThenClearsThePendingDialog) {
  FakeDownloadSite site;
  site.publish(QStringLiteral("2.4.0"));
  auto settings = settingsWith(std::nullopt);
  runTask(updates.checkOnce(QStringLiteral("2.3.0"), settings, clientOf(site)));
  ASSERT_TRUE(updates.dialogPending());

  // Created after the check, so the signal from finding 2.4.0 is not counted and the one expected
  // below belongs to dismiss.
  QSignalSpy changed(&updates, &UpdateCheckController::changed);
  bool writtenWhenNotified = false;
  QObject listening;  // disconnects at the end of the test
  QObject::connect(&updates, &UpdateCheckController::changed, &listening, [&] {
    // Reads the settings at the moment of the signal. Looking only after dismiss has finished
    // could not tell whether the write came before the notification.
    writtenWhenNotified = settings->values().contains(QStringLiteral("update_dismissed_at_version"));
  });
  runTask(updates.dismiss(QStringLiteral("2.3.0"), settings));
  EXPECT_EQ(*settings->values().get(QStringLiteral("update_dismissed_at_version")), u"2.3.0");
  EXPECT_TRUE(writtenWhenNotified);
  EXPECT_FALSE(updates.dialogPending());
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(UpdateCheckTest, MarkingTheDialogShownWritesNothing) {
  FakeDownloadSite site;
  site.publish(QStringLiteral("2.4.0"));
  auto settings = settingsWith(std::nullopt);
  runTask(updates.checkOnce(QStringLiteral("2.3.0"), settings, clientOf(site)));
  // Ends the pending dialog for this process only. As nothing is stored, a later start at 2.3.0
  // would owe the dialog again.
  updates.markDialogShown();
  EXPECT_FALSE(updates.dialogPending());
  EXPECT_EQ(updates.latestVersion(), QStringLiteral("2.4.0"));
  EXPECT_TRUE(settings->values().isEmpty());
}

TEST_F(UpdateCheckTest, TheGateClosesOnceBelowTheMinimumAndSharesTheFetch) {
  FakeDownloadSite site;
  site.publish(QStringLiteral("2.4.0"), QStringLiteral("\"minimumVersion\":\"2.3.1\""));
  QSignalSpy changed(&gate, &MinVersionGate::changed);
  // QCoro tasks start running when called, so both checks are under way before runTask waits for
  // either. That makes the second one join a fetch in flight rather than find a finished one.
  QCoro::Task<> gating = gate.checkOnce(QStringLiteral("2.3.0"), clientOf(site));
  QCoro::Task<> checking = updates.checkOnce(QStringLiteral("2.3.0"), settingsWith(std::nullopt), clientOf(site));
  runTask(std::move(gating));
  runTask(std::move(checking));
  EXPECT_TRUE(gate.belowMinimum());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(site.requestCount(), 1);

  // Later calls get the first check, whatever version they pass.
  runTask(gate.checkOnce(QStringLiteral("9.0.0"), clientOf(site)));
  runTask(updates.checkOnce(QStringLiteral("9.0.0"), settingsWith(std::nullopt), clientOf(site)));
  // A fresh evaluation of 9.0.0 would pass the 2.3.1 minimum and find 2.4.0 no newer, so the
  // unchanged answers prove the first result was kept.
  EXPECT_TRUE(gate.belowMinimum());
  EXPECT_EQ(updates.latestVersion(), QStringLiteral("2.4.0"));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(site.requestCount(), 1);
}

// The minimum is inclusive, and the missing third part of 2.3 counts as 0, making it equal to
// 2.3.0.
TEST_F(UpdateCheckTest, TheGateStaysOpenAtTheMinimumItself) {
  FakeDownloadSite site;
  site.publish(QStringLiteral("2.4.0"), QStringLiteral("\"minimumVersion\":\"2.3\""));
  runTask(gate.checkOnce(QStringLiteral("2.3.0"), clientOf(site)));
  EXPECT_FALSE(gate.belowMinimum());
}

}  // namespace
}  // namespace qv
