/*
 * Sets up the surroundings in which the home view runs under test and takes them down again. SetUp
 * makes the repositories, the controllers and the first-run seams; startHome then hands them to
 * the view through inputs() and puts it in a themed window. The seams and the engine factory write
 * to one shared log, and the tab shells are kept in a list, so a test can check what the view
 * asked for and in what order. Switches such as seedFails or seedGate are read when a seam runs,
 * so a test may set them after SetUp.
 */
#include "home_test_support.h"

#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "keyboard/early_key_handlers.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "repositories/song_repository.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "sync/active_sync_controller.h"
#include "sync/sync_now_controller.h"
#include "sync/sync_status_controller.h"
#include "ui/foundation/navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/qv_dialog.h"
#include "ui/theme/theme_scope.h"
#include "updates/update_check_controller.h"

#include <qcoro/qcorofuture.h>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace qv::test {

// The base class comes first because the repositories are built over its db(), and two of the
// band-state controllers are built over the repositories' settings.
void HomeTest::SetUp() {
  LibraryDatabaseTest::SetUp();
  installEarlyKeyDispatcher();
  repositories = std::make_shared<DriftRepositories>(db());
  activeBand = std::make_shared<ActiveBandController>();
  deletedBands = std::make_shared<DeletedBandsController>(repositories->settings());
  unsyncedBands = std::make_shared<UnsyncedBandsController>();
  erasedBands = std::make_shared<ErasedBandsController>(repositories->settings());
  syncStatus = std::make_shared<SyncStatusController>();
  syncNow = std::make_shared<SyncNowController>();
  activeSync = std::make_shared<ActiveSyncController>();
  FirstRunCoachTour::instance().useTimers(timers);

  // The seams are plain members that inputs() copies when a window is built, so a test that
  // replaces one must do it before startHome().
  seams.seedFirstRunBands = [this](const Repositories& repos, QString authorId) {
    return seed(repos, std::move(authorId));
  };
  seams.backfillFirstRunTourArt = [this](const Repositories&) { return backfill(); };
}

// Logs the call, writes three bands and six songs through the given repositories, then may wait at
// seedGate before it answers. A test that holds the gate therefore finds the rows in the database
// while the view still has no answer.
QCoro::Task<FirstRunBands> HomeTest::seed(const Repositories& repos, QString authorId) {
  const QStringList marks{QStringLiteral("first_run_tour_seeded"), QStringLiteral("first_run_tour_prompt_done")};
  for (const QString& key : marks) {
    QCoro::Task<std::optional<QString>> reading = repos.settings().get(key);
    const std::optional<QString> value = co_await std::move(reading);
    settingsAtSeeding << key + QLatin1Char('=') + value.value_or(QStringLiteral("<none>"));
  }
  log->record(QStringLiteral("seed (") + authorId + QLatin1Char(')'));
  // Thrown after the log entry and before the first row: a refused seeding still counts as called
  // but leaves no bands.
  if (seedFails) throw StateError(QStringLiteral("seeding refused"));
  const QStringList names{QStringLiteral("My Band"), QStringLiteral("Quorvella Tour"), QStringLiteral("Sample Band")};
  Band band;
  // `band` is overwritten on each pass, so after the loop it is "Sample Band", the last name, and
  // the songs below go to that one.
  for (const QString& name : names) {
    NewBand made;
    made.bandCode = QStringLiteral("LOCAL1");
    made.name = name;
    made.updatedBy = authorId;
    QCoro::Task<Band> creating = repos.bands().create(made);
    band = co_await std::move(creating);
  }
  sampleBand = band;
  for (int n = 1; n <= 6; ++n) {
    NewSong song;
    song.bandId = band.id;
    song.title = QStringLiteral("Sample %1").arg(n);
    song.updatedBy = authorId;
    QCoro::Task<Song> adding = repos.songs().create(song);
    co_await std::move(adding);
  }
  if (duringSeeding) duringSeeding();
  if (seedGate) {
    QFuture<void> waiting = seedGate->future();
    co_await waiting;
  }
  FirstRunBands seeded;
  seeded.sampleBand = band;
  seeded.songCount = 6;
  // The closure holds the log and not the fixture, so it stays callable whatever becomes of the
  // test object.
  seeded.attachArt = [seamLog = log] { return attachArt(seamLog); };
  co_return seeded;
}

QCoro::Task<> HomeTest::attachArt(std::shared_ptr<SeamLog> seamLog) {
  seamLog->record(QStringLiteral("attachArt"));
  co_return;
}

// The hook runs before the failure check, so duringBackfill is called even when backfillFails is
// set.
QCoro::Task<int> HomeTest::backfill() {
  log->record(QStringLiteral("backfill"));
  if (duringBackfill) duringBackfill();
  if (backfillFails) throw StateError(QStringLiteral("art refused"));
  co_return 3;
}

// The window goes first because the view in it shares the repositories; draining lets deferred
// deletions run while the database is still open. The fixture's own hold on the repositories ends
// before the base class takes the database down.
void HomeTest::TearDown() {
  window_.reset();
  drainEvents();
  MinVersionGate::resetForTesting();
  repositories.reset();
  LibraryDatabaseTest::TearDown();
}

Band HomeTest::addBand(const QString& name, const QString& bandCode) {
  NewBand band;
  band.bandCode = bandCode;
  band.name = name;
  band.updatedBy = QStringLiteral("local-user");
  return runTask(repositories->bands().create(band));
}

void HomeTest::setSetting(const QString& key, const QString& value) {
  runTask(repositories->settings().set(key, value));
}

AppHomeInputs HomeTest::inputs() {
  AppHomeInputs in;
  in.repositories = repositories;
  in.activeBand = activeBand;
  in.deletedBands = deletedBands;
  in.unsyncedBands = unsyncedBands;
  in.erasedBands = erasedBands;
  in.syncStatus = syncStatus;
  in.syncNow = syncNow;
  in.activeSync = activeSync;
  if (withEngines) {
    in.engineFactory = [seamLog = log](QString bandId) -> std::unique_ptr<BandSyncEngines> {
      seamLog->record(QStringLiteral("engines: created (") + bandId + QLatin1Char(')'));
      BandSyncEngineInputs engineInputs;
      engineInputs.bandId = bandId;
      return std::make_unique<RecordingBandSyncEngines>(seamLog, engineInputs);
    };
  }
  in.firstRun = seams;
  // The list holds guarded pointers, so an entry turns null once its shell is deleted and the
  // tests can see that an old shell has gone.
  in.buildTabShell = [this](TabShellInputs shellInputs) -> TabShellView* {
    auto* shell = new RecordingShell(std::move(shellInputs));
    shells << shell;
    return shell;
  };
  in.timers = &timers;
  return in;
}

// The navigator and the layout are children of the window and die with it. After window_ is reset
// home_ becomes null by itself, but navigator_ is a plain pointer and must not be used until the
// next build.
void HomeTest::buildWindow(bool shown) {
  window_ = std::make_unique<QWidget>();
  new ThemeScope(window_.get(), buildAppTheme(AppThemeChoice::backstage));
  window_->setFont(testFont(14));
  window_->resize(900, 640);
  auto* fill = new QVBoxLayout(window_.get());
  fill->setContentsMargins(0, 0, 0, 0);
  auto* home = new qv::detail::AppHome(inputs());
  home_ = home;
  navigator_ = new Navigator(home, window_.get());
  fill->addWidget(navigator_);
  new FirstRunCoachTourHost(FirstRunCoachTour::instance(), window_.get());
  if (shown) showWindow();
}

void HomeTest::showWindow() {
  window_->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
}

qv::detail::AppHome& HomeTest::startHome(bool shown) {
  buildWindow(shown);
  return *home_;
}

void HomeTest::closeHome() {
  window_.reset();
  drainEvents();
}

// The settings-backed active band is loaded again and the two sync controllers are new, while the
// repositories and the other controllers carry over. Clearing `shells` makes shells.first() the
// first one of the new launch.
qv::detail::AppHome& HomeTest::restartHome() {
  closeHome();
  shells.clear();
  activeBand = runTask(ActiveBandController::load(repositories->settings()));
  activeSync = std::make_shared<ActiveSyncController>();
  syncNow = std::make_shared<SyncNowController>();
  return startHome();
}

void HomeTest::pumpUntilPhase(qv::detail::AppHome::Phase phase) {
  pumpUntil([&] { return home_ && home_->phase() == phase; });
  // A failed ASSERT here leaves only this function, so the calling test runs on.
  ASSERT_TRUE(home_);
  ASSERT_EQ(home_->phase(), phase);
}

QvDialog* HomeTest::welcomeDialog() {
  return window_->findChild<QvDialog*>(QStringLiteral("first-run-welcome-dialog"));
}

void HomeTest::startTour() {
  QvDialog* dialog = welcomeDialog();
  ASSERT_TRUE(dialog);
  // Takes the first visible button in child order, and returns straight after the click because
  // the click may close the dialog that owns the buttons.
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->isVisible()) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no start button";
}

RecordingShell* HomeTest::shownShell() {
  return home_ ? qobject_cast<RecordingShell*>(home_->currentTabShell()) : nullptr;
}

}  // namespace qv::test
