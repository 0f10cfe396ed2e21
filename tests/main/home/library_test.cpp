// The library the home view shows: the band it picks, the placeholder band,
// the tab shell keyed by the band, the engines of the shown band, the
// failing band list, the tour content upgrade and the two pages.

#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "core/exit_flag.h"
#include "core/first_value.h"
#include "fakes/fake_download_site.h"
#include "home_test_support.h"
#include "main/shell/home_pages.h"
#include "menu/menu_states.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "sync/active_sync_controller.h"
#include "sync/sync_now_controller.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/busy_indicator.h"
#include "updates/update_check_controller.h"

#include <gtest/gtest.h>
#include <QVBoxLayout>

namespace qv::test {
namespace {

using Phase = qv::detail::AppHome::Phase;

class LibraryTest : public HomeTest {
 protected:
  // Not a fresh install, so that the library shows at once.
  void SetUp() override {
    // The base SetUp must come first, since setSetting writes through the repositories it makes.
    HomeTest::SetUp();
    setSetting(QStringLiteral("first_run_welcome_done"), QStringLiteral("true"));
  }
  // Takes one value from the watched list, so each call is a fresh snapshot and not a live view.
  QList<Band> liveBands() { return runTask(firstValueOf(repositories->bands().watchAll())); }
  // Answers whatever shell is shown once the wait ends, which can be null, so callers that go on
  // to use it assert on it first.
  RecordingShell* waitForShellOf(const QString& bandId) {
    pumpUntil([&] { return shownShell() && shownShell()->inputs.bandId == bandId; });
    return shownShell();
  }
};

// Goes through three emptyings of the band list: none at the start, the last band purged, and all
// rows deleted after the exit has begun. The first two must each end with exactly one new
// placeholder, the third with none.
TEST_F(LibraryTest, AnEmptyBandListMakesOneLocalPlaceholderAndAgainAfterTheLastBandGoes) {
  startHome();
  // Rebuilds on every turn while the placeholder is being created.
  pumpUntil([&] {
    // Flips between an empty set and {"x"} so that each turn is a real change of value. If a
    // rebuild started a second creation, the count below would be 2.
    unsyncedBands->setValue(unsyncedBands->value().isEmpty() ? BandIdSet{QStringLiteral("x")} : BandIdSet{});
    return shownShell() != nullptr;
  });
  drainEvents();
  QList<Band> bands = liveBands();
  ASSERT_EQ(bands.size(), 1);
  EXPECT_EQ(bands.first().name, QStringLiteral("My Band"));
  EXPECT_EQ(bands.first().bandCode, QStringLiteral("LOCAL1"));
  EXPECT_EQ(bands.first().updatedBy, QStringLiteral("local-user"));
  // The new band must be the active one both in the controller and in the stored setting, or the
  // next launch would not find it.
  EXPECT_EQ(activeBand->value(), bands.first().id);
  EXPECT_EQ(storedSetting(QStringLiteral("activeBandId")), bands.first().id);
  EXPECT_EQ(shownShell()->inputs.bandName, QStringLiteral("My Band"));

  // Copied out because `bands` is read again below; both placeholders have the same name, so only
  // the id tells them apart.
  const QString first = bands.first().id;
  runTask(repositories->purgeBandLocally(first));
  pumpUntil([&] { return shownShell() && shownShell()->inputs.bandId != first; });
  drainEvents();
  bands = liveBands();
  ASSERT_EQ(bands.size(), 1);
  EXPECT_EQ(bands.first().name, QStringLiteral("My Band"));
  EXPECT_NE(bands.first().id, first);
  EXPECT_EQ(activeBand->value(), bands.first().id);

  // Once the exit has begun, an emptied list makes none.
  setExitInFlight();
  // Deletes the rows directly in SQL, so that the list is emptied without a purge through the
  // repository.
  exec(QStringLiteral("DELETE FROM bands"), {}, {QStringLiteral("bands")});
  pumpUntil([&] { return shownShell() == nullptr; });
  drainEvents();
  EXPECT_TRUE(liveBands().isEmpty());
  // The active id still names the band that is gone: during the exit the view neither makes a band
  // nor chooses another.
  EXPECT_EQ(activeBand->value(), bands.first().id);
}

// Two local bands and an active id that matches neither. The view must fall back to the first
// band, build another shell on a switch, and keep the shell when only the band's flags change.
TEST_F(LibraryTest, AStaleActiveIdShowsTheFirstBand_TheShellIsKeyedByTheBandId) {
  const Band alpha = addBand(QStringLiteral("Alpha"), QStringLiteral("LOCAL1"));
  const Band beta = addBand(QStringLiteral("Beta"), QStringLiteral("LOCAL1"));
  activeBand->setValue(QStringLiteral("no-such-band"));
  startHome();
  // The expected id is read from the list itself, because which of Alpha and Beta comes first is
  // the repository's order and not this test's to assume.
  const QString firstId = liveBands().first().id;
  RecordingShell* shown = waitForShellOf(firstId);
  ASSERT_TRUE(shown);
  EXPECT_EQ(BandMenuState::instance().bandName(), shown->inputs.bandName);

  const QString otherId = firstId == alpha.id ? beta.id : alpha.id;
  activeBand->choose(otherId);
  RecordingShell* other = waitForShellOf(otherId);
  ASSERT_TRUE(other);
  EXPECT_NE(other, shown);
  drainEvents();
  // The list entry is a guarded pointer, so comparing it with null tests the deletion itself;
  // events are drained first to let a deferred deletion happen.
  EXPECT_EQ(shells.first(), nullptr) << "the old shell is deleted";

  // A rebuild for the same band keeps the same widget, which takes the
  // band's new flags.
  EXPECT_FALSE(other->inputs.unsynced);
  // One change of the set and one repeated active id. Still two shells in the list means that
  // neither built a third, and the flag arriving in `other` shows that the inputs went through
  // takeInputs.
  unsyncedBands->setValue({otherId});
  activeBand->setValue(otherId);
  drainEvents();
  EXPECT_EQ(shownShell(), other);
  EXPECT_EQ(shells.size(), 2);
  EXPECT_TRUE(other->inputs.unsynced);
}

// A local band must leave the welcome mark unwritten, the first showing of a cloud band writes it,
// and a later showing leaves it alone.
TEST_F(LibraryTest, ACloudBandShowingWritesTheWelcomeMarkOnce) {
  // Removes the mark that SetUp stored, without which the test could not see the view write it.
  exec(QStringLiteral("DELETE FROM settings"), {}, {QStringLiteral("settings")});
  setSetting(QStringLiteral("first_run_tour_seeded"), QStringLiteral("true"));
  // Version 5 is the value for which the upgrade cases below expect no backfill, so that work
  // stays out of this test.
  setSetting(QStringLiteral("first_run_tour_seed_version"), QStringLiteral("5"));
  const Band local = addBand(QStringLiteral("Local"), QStringLiteral("LOCAL1"));
  const Band cloud = addBand(QStringLiteral("Cloud"), QStringLiteral("CLOUD1"));
  activeBand->setValue(local.id);
  startHome();
  waitForShellOf(local.id);
  drainEvents();
  EXPECT_EQ(storedSetting(QStringLiteral("first_run_welcome_done")), std::nullopt);
  activeBand->choose(cloud.id);
  waitForShellOf(cloud.id);
  drainEvents();
  EXPECT_EQ(storedSetting(QStringLiteral("first_run_welcome_done")), QStringLiteral("true"));
  // "false" is a marker: a second write by the view would turn it back into "true", whereas
  // leaving "true" in place would hide such a write.
  setSetting(QStringLiteral("first_run_welcome_done"), QStringLiteral("false"));
  activeBand->choose(local.id);
  activeBand->choose(cloud.id);
  drainEvents();
  EXPECT_EQ(storedSetting(QStringLiteral("first_run_welcome_done")), QStringLiteral("false"));
}

// ---- engines ----

struct EngineCase {
  const char* name;
  QString bandCode;
  bool deletedByManager;
  bool belowMinimum;
  // The expected outcome: whether engines exist for the shown band.
  bool engines;
};

class EnginesOfTheShownBand : public LibraryTest, public ::testing::WithParamInterface<EngineCase> {};

// Engines need a cloud code, a band not marked deleted and a program version at or above the
// minimum. Each refusing case breaks just one of these, so a failure names the condition at fault.
TEST_P(EnginesOfTheShownBand, RunOnlyForAnEligibleCloudBand) {
  const EngineCase& c = GetParam();
  FakeDownloadSite site;
  if (c.belowMinimum) {
    // The site announces 9.9.9 with a minimum of 9.9.0 and the check is made as 1.0.0, which is
    // below it. The gate is shared by the whole program, and HomeTest::TearDown resets it for the
    // next test.
    site.publish(QStringLiteral("9.9.9"), QStringLiteral("\"minimumVersion\":\"9.9.0\""));
    ManifestClient client;
    client.manifestUrl = site.baseUrl() + QStringLiteral("/latest.json");
    runTask(MinVersionGate::instance().checkOnce(QStringLiteral("1.0.0"), client));
    ASSERT_TRUE(MinVersionGate::instance().belowMinimum());
  }
  const Band band = addBand(QStringLiteral("Band"), c.bandCode);
  // Marked before the view starts, so the view finds the mark on its first build and should not
  // create engines at all.
  if (c.deletedByManager) runTask(deletedBands->markDeleted(band.id));
  activeBand->setValue(band.id);
  qv::detail::AppHome& home = startHome();
  RecordingShell* shell = waitForShellOf(band.id);
  ASSERT_TRUE(shell);
  // The log, the view and the sync-now controller must agree: engines that exist without a
  // handler, or a handler without engines, would fail one of these three.
  EXPECT_EQ(log->calls.contains(QStringLiteral("engines: created (") + band.id + ')'), c.engines);
  EXPECT_EQ(home.currentEngines() != nullptr, c.engines);
  EXPECT_EQ(syncNow->hasHandler(), c.engines);
  // The status controller is withheld only below the minimum version; a local band or a deleted
  // one still gets it although it has no engines.
  EXPECT_EQ(shell->inputs.syncStatus == syncStatus, !c.belowMinimum);
  EXPECT_EQ(shell->inputs.syncStatus == nullptr, c.belowMinimum);
  EXPECT_EQ(shell->inputs.cloudBand, c.bandCode != QStringLiteral("LOCAL1"));
  EXPECT_EQ(shell->inputs.deletedByManager, c.deletedByManager);
}

INSTANTIATE_TEST_SUITE_P(Home, EnginesOfTheShownBand,
                         ::testing::Values(EngineCase{"CloudBand", "CLOUD1", false, false, true},
                                           EngineCase{"LocalBand", "LOCAL1", false, false, false},
                                           EngineCase{"DeletedByManager", "CLOUD1", true, false, false},
                                           EngineCase{"BelowMinimumVersion", "CLOUD1", false, true, false}),
                         [](const ::testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });

// Follows one set of engines through its life: calls for the wrong band, calls for its own, a
// switch away, a switch back and the closing of the view. The log is cleared between the stages so
// that each comparison covers one stage.
TEST_F(LibraryTest, TheHandlersActOnlyForTheEngineBand_SwitchesReplaceTheEnginesAfterTheFrame) {
  const Band cloud = addBand(QStringLiteral("Cloud"), QStringLiteral("CLOUD1"));
  const Band local = addBand(QStringLiteral("Local"), QStringLiteral("LOCAL1"));
  activeBand->setValue(cloud.id);
  qv::detail::AppHome& home = startHome();
  waitForShellOf(cloud.id);
  // The suffix the recording engines put after each call, so the expected entries name the cloud
  // band's id.
  const QString of = QStringLiteral(" (") + cloud.id + ')';
  log->calls.clear();
  // The local band has no engines, so the three calls naming it must not reach those of the cloud
  // band.
  activeSync->stopActiveBand(local.id);
  activeSync->resumeActiveBand(local.id);
  activeSync->restartOwnRoleListener(local.id);
  EXPECT_TRUE(log->calls.isEmpty());
  activeSync->stopActiveBand(cloud.id);
  activeSync->resumeActiveBand(cloud.id);
  activeSync->restartOwnRoleListener(cloud.id);
  activeSync->resumeCurrentEngines();
  // The quiesce ends only once the engines' cancellations have.
  auto cancels = std::make_shared<QPromise<void>>();
  cancels->start();
  static_cast<RecordingBandSyncEngines*>(home.currentEngines())->cancelsGate = cancels;
  QCoro::Task<> quiescing = activeSync->quiesceActiveBand();
  drainEvents();
  EXPECT_FALSE(quiescing.isReady());
  cancels->finish();
  runTask(std::move(quiescing));
  syncNow->syncNow();
  // "start" appears twice because resumeActiveBand(cloud) and resumeCurrentEngines() each cause
  // one. Comparing the whole list also rules out extra calls and a changed order.
  EXPECT_EQ(log->calls,
            QStringList({"engines: stop" + of, "engines: start" + of, "engines: restartOwnRoleMirror" + of,
                         "engines: start" + of, "engines: stopAndAwaitCancels" + of, "engines: syncNow" + of}));

  // To the local band: no engines; the old ones go after the frame.
  log->calls.clear();
  activeBand->choose(local.id);
  // Checked before any events are drained: the new shell is there at once, while the old engines
  // have not yet been disposed of.
  EXPECT_EQ(shownShell()->inputs.bandId, local.id);
  EXPECT_FALSE(log->calls.contains("engines: dispose" + of));
  drainEvents();
  EXPECT_EQ(log->calls, QStringList{"engines: dispose" + of});
  // With no engines both calls must be harmless, and the quiesce must still finish or runTask
  // would not get its answer. The log stays at the single dispose entry.
  activeSync->resumeCurrentEngines();
  runTask(activeSync->quiesceActiveBand());
  EXPECT_FALSE(syncNow->hasHandler());
  EXPECT_EQ(log->calls.size(), 1);

  // And back: new engines.
  activeBand->choose(cloud.id);
  waitForShellOf(cloud.id);
  EXPECT_TRUE(log->calls.contains("engines: created" + of));
  EXPECT_TRUE(syncNow->hasHandler());

  // Disposal clears every handler.
  log->calls.clear();
  // activeSync and syncNow belong to the fixture and outlive the view. The calls after closing
  // therefore show that the view took its handlers back and that nothing reaches the disposed
  // engines.
  closeHome();
  EXPECT_EQ(log->calls, QStringList{"engines: dispose" + of});
  EXPECT_FALSE(syncNow->hasHandler());
  activeSync->stopActiveBand(cloud.id);
  activeSync->resumeCurrentEngines();
  runTask(activeSync->quiesceActiveBand());
  EXPECT_EQ(log->calls.size(), 1);
}

// ---- failures ----

TEST_F(LibraryTest, AFailingBandListShowsFailedToStart) {
  // Without the welcome mark from SetUp the view has to make its first-run check, which then fails
  // on the renamed table just as the band list does.
  exec(QStringLiteral("DELETE FROM settings"), {}, {QStringLiteral("settings")});
  exec(QStringLiteral("ALTER TABLE bands RENAME TO bands_gone"), {}, {QStringLiteral("bands")});
  // The capture starts before the view, since the message about the failed check is written while
  // it starts up.
  testing::internal::CaptureStderr();
  qv::detail::AppHome& home = startHome();
  pumpUntilPhase(Phase::revealed);
  // The error must show on the failure page with the table's name in it, and the view must still
  // reach `revealed` instead of waiting for a library that cannot come.
  auto* failure = home.findChild<qv::detail::HomeFailurePage*>();
  ASSERT_TRUE(failure);
  pumpUntil([&] { return failure->isVisible(); });
  const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(err.contains(QStringLiteral("First-run virgin-install check failed: "))) << err.toStdString();
  EXPECT_TRUE(failure->text().startsWith(QStringLiteral("Failed to start: "))) << failure->text().toStdString();
  EXPECT_TRUE(failure->text().contains(QStringLiteral("bands"))) << failure->text().toStdString();
  EXPECT_FALSE(home.currentTabShell());
  // A check that failed is not taken for a fresh install, so nothing is seeded.
  EXPECT_FALSE(log->calls.contains(QStringLiteral("seed (local-user)")));
  writeTestImage(window().grab().toImage(), u"main", u"home-failed-to-start-window");
}

// ---- tour content upgrade ----

struct UpgradeCase {
  const char* name;
  std::optional<QString> version;
  bool fails;
  bool exitDuringBackfill;
  bool backfills;
  // The stored version expected at the end; none means that the setting must still be absent.
  std::optional<QString> versionAfter;
};

class TourContentUpgrade : public LibraryTest, public ::testing::WithParamInterface<UpgradeCase> {};

// The version is written only after a backfill that succeeded with no exit begun. In the other
// cases it stays absent, so a later launch can try again.
TEST_P(TourContentUpgrade, BackfillsOnceBelowTheCurrentVersion) {
  const UpgradeCase& c = GetParam();
  setSetting(QStringLiteral("first_run_tour_seeded"), QStringLiteral("true"));
  if (c.version) setSetting(QStringLiteral("first_run_tour_seed_version"), *c.version);
  backfillFails = c.fails;
  // The flag is set from inside the backfill, so it is up by the time the view gets the answer and
  // decides whether to write the version.
  if (c.exitDuringBackfill) duringBackfill = [] { setExitInFlight(); };
  const Band band = addBand(QStringLiteral("Band"), QStringLiteral("LOCAL1"));
  testing::internal::CaptureStderr();
  startHome();
  waitForShellOf(band.id);
  // This wait has to come first: when the backfill fails or the exit begins, the expected version
  // is absent, which already holds at the start, so the next wait alone would pass too early.
  if (c.backfills) pumpUntil([&] { return log->calls.contains(QStringLiteral("backfill")); });
  pumpUntil([&] { return storedSetting(QStringLiteral("first_run_tour_seed_version")) == c.versionAfter; });
  // A rebuild does not try again.
  activeBand->choose(band.id);
  drainEvents();
  const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
  // Counts the calls and does not just look for one, so a second try set off by the rebuild would
  // show as 2.
  EXPECT_EQ(log->calls.filter(QStringLiteral("backfill")).size(), c.backfills ? 1 : 0);
  EXPECT_EQ(storedSetting(QStringLiteral("first_run_tour_seed_version")), c.versionAfter);
  // "art refused" is the text HomeTest::backfill throws, so the line shows that the error reached
  // the log with its message.
  EXPECT_EQ(err.contains(QStringLiteral("Tour art backfill failed: art refused\n")), c.fails) << err.toStdString();
}

// As an example, "4" is below the current version: one backfill runs and "5" is stored. With "5"
// already there no backfill runs and the value stays.
INSTANTIATE_TEST_SUITE_P(
    Home, TourContentUpgrade,
    ::testing::Values(UpgradeCase{"VersionAbsent", std::nullopt, false, false, true, QStringLiteral("5")},
                      UpgradeCase{"OlderVersion", QStringLiteral("4"), false, false, true, QStringLiteral("5")},
                      UpgradeCase{"CurrentVersion", QStringLiteral("5"), false, false, false, QStringLiteral("5")},
                      UpgradeCase{"BackfillFails", std::nullopt, true, false, true, std::nullopt},
                      // The exit began meanwhile: the version is not written.
                      UpgradeCase{"ExitDuringBackfill", std::nullopt, false, true, true, std::nullopt}),
    [](const ::testing::TestParamInfo<UpgradeCase>& info) { return std::string(info.param.name); });

// ---- the pages ----

TEST(HomePages, ProgressAndFailurePagesInDarkAndLight) {
  struct Look {
    AppThemeChoice theme;
    const char16_t* name;
  };
  const Look looks[] = {{AppThemeChoice::backstage, u"dark"}, {AppThemeChoice::warmUp, u"light"}};
  for (const Look& look : looks) {
    QWidget root;
    auto* scope = new ThemeScope(&root, buildAppTheme(look.theme));
    root.setFont(testFont(14));
    root.resize(480, 320);
    auto* fill = new QVBoxLayout(&root);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* progress = new qv::detail::HomeProgressPage;
    fill->addWidget(progress);
    root.show();
    drainEvents();
    ASSERT_TRUE(progress->indicator());
    // The colour is compared with the theme's own primary, so the check follows the theme if its
    // palette changes.
    EXPECT_EQ(progress->indicator()->color(), buildAppTheme(look.theme).scheme.primary);
    // Manhattan length adds both axes, so the centres may differ by one pixel in total, which
    // leaves room for integer rounding of the halves.
    EXPECT_LE((progress->indicator()->geometry().center() - progress->rect().center()).manhattanLength(), 1);
    writeTestImage(root.grab().toImage(), u"main", QStringLiteral("home-progress-%1").arg(QStringView(look.name)));
    progress->hide();
    // Hiding the page removes its indicator altogether, so nothing goes on animating out of sight.
    EXPECT_FALSE(progress->indicator());
    // A theme change under the hidden page starts no indicator.
    scope->setTheme(
        buildAppTheme(look.theme == AppThemeChoice::backstage ? AppThemeChoice::warmUp : AppThemeChoice::backstage));
    drainEvents();
    EXPECT_FALSE(progress->indicator());

    // Deleting the page also takes it out of the layout, leaving the whole window to the failure
    // page.
    delete progress;
    auto* failure = new qv::detail::HomeFailurePage;
    failure->setError(QStringLiteral("database disk image is malformed"));
    fill->addWidget(failure);
    drainEvents();
    EXPECT_EQ(failure->text(), QStringLiteral("Failed to start: database disk image is malformed"));
    writeTestImage(root.grab().toImage(), u"main",
                   QStringLiteral("home-failed-to-start-%1").arg(QStringView(look.name)));
  }
}

}  // namespace
}  // namespace qv::test
