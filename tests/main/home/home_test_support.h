#pragma once

// Shared by the home view's tests: the library in a temporary folder with
// the real repositories and band-state controllers, a seeder that makes the
// three first-run bands and six sample songs, recording engines and tab
// shells, and a themed window holding the navigator, over which the home
// view is the first route, with the tour host above it.

#include "fakes/fake_timers.h"
#include "fakes/library_database_fixture.h"
#include "fakes/recording_neighbours.h"
#include "main/shell/app_home.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace qv {
class ActiveBandController;
class ActiveSyncController;
class DeletedBandsController;
class DriftRepositories;
class ErasedBandsController;
class Navigator;
class QvDialog;
class SyncNowController;
class SyncStatusController;
class UnsyncedBandsController;
}  // namespace qv

namespace qv::test {

// A tab shell that keeps what it was built with, then what it was handed.
class RecordingShell final : public TabShellView {
  Q_OBJECT
 public:
  explicit RecordingShell(TabShellInputs inputs) : inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("recording-tab-shell"));
    setFocusPolicy(Qt::StrongFocus);
  }
  void takeInputs(TabShellInputs taken) override { inputs = std::move(taken); }
  TabShellInputs inputs;
};

class HomeTest : public LibraryDatabaseTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // A band row made through the repository ("LOCAL1" or a cloud code).
  Band addBand(const QString& name, const QString& bandCode = QStringLiteral("CLOUD1"));
  void setSetting(const QString& key, const QString& value);

  // Builds the home view as the navigator's first route and shows the
  // window, unless `shown` is false (then showWindow() shows it later).
  qv::detail::AppHome& startHome(bool shown = true);
  void showWindow();
  // The next launch: the view, the window and the controllers made again
  // over the same database (the active band loaded from its settings).
  qv::detail::AppHome& restartHome();
  // Closes the window with the view in it.
  void closeHome();
  void pumpUntilPhase(qv::detail::AppHome::Phase phase);
  // The welcome dialog, or null.
  QvDialog* welcomeDialog();
  // Presses its start button.
  void startTour();
  // The shell shown now, or null.
  RecordingShell* shownShell();
  QWidget& window() { return *window_; }
  Navigator& navigator() { return *navigator_; }

  std::shared_ptr<DriftRepositories> repositories;
  std::shared_ptr<ActiveBandController> activeBand;
  std::shared_ptr<DeletedBandsController> deletedBands;
  std::shared_ptr<UnsyncedBandsController> unsyncedBands;
  std::shared_ptr<ErasedBandsController> erasedBands;
  std::shared_ptr<SyncStatusController> syncStatus;
  std::shared_ptr<SyncNowController> syncNow;
  std::shared_ptr<ActiveSyncController> activeSync;
  FakeTimers timers;
  // Engine calls ("engines: start (band)") and the seams' calls.
  std::shared_ptr<SeamLog> log = std::make_shared<SeamLog>();
  bool withEngines = true;

  // The seeder: fails while set; waits for `seedGate` when one is set,
  // after writing its rows; runs `duringSeeding` there.
  bool seedFails = false;
  std::shared_ptr<QPromise<void>> seedGate;
  std::function<void()> duringSeeding;
  // Settings read when the seeder began ("first_run_tour_seeded=true" …).
  QStringList settingsAtSeeding;
  std::optional<Band> sampleBand;
  bool backfillFails = false;
  // Run by the tour-art backfill before it answers.
  std::function<void()> duringBackfill;

  FirstRunSeams seams;
  QList<QPointer<RecordingShell>> shells;

 private:
  QCoro::Task<FirstRunBands> seed(const Repositories& repos, QString authorId);
  static QCoro::Task<> attachArt(std::shared_ptr<SeamLog> log);
  QCoro::Task<int> backfill();
  AppHomeInputs inputs();
  void buildWindow(bool shown);

  std::unique_ptr<QWidget> window_;
  Navigator* navigator_ = nullptr;
  QPointer<qv::detail::AppHome> home_;
};

}  // namespace qv::test
