#pragma once

// The home of the application's navigator: on every launch it decides
// whether this device is a fresh install and runs the first run if so
// (seeding, the welcome dialog over the library warming up off stage, the
// reveal and the coach tour); then it shows the tab shell of the active
// band (else the first band, else a new local placeholder band), owns that
// band's sync engines, and hands opened files and join links to their
// screens once the library is revealed.
//
// Phases:
//
//   deciding ──not a fresh install──────────────────────────▶ revealed
//   deciding ──fresh install──▶ seeding ──seeding done──▶ warming
//   warming ──warm-up ended and welcome dialog closed──▶ revealed
//
// Nothing leaves revealed. While deciding or seeding the view is the
// progress page; while warming the library is built and laid out under the
// progress page, which takes every click, and takes no focus; once revealed
// the library stands alone.
//
// Thread: the UI thread.

#include "core/stream.h"
#include "import/tour_library.h"
#include "main/shell/app_tab_shell.h"
#include "ui/library_screens.h"

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class ActiveBandController;
class ActiveSyncController;
class BandSyncEngines;
class DeletedBandsController;
class ErasedBandsController;
class OneShotTimers;
class SettingsRepository;
class SyncNowController;
class SyncStatusController;
class UnsyncedBandsController;

// Seams of the first run, empty until their work lands.
struct FirstRunSeams {
  // The first-run library of `authorId` (import/tour_library.h); empty:
  // seeding makes nothing (no sample band, no songs).
  std::function<QCoro::Task<FirstRunBands>(const Repositories& repositories, QString authorId)> seedFirstRunBands;
  // The tour pictures for songs seeded by an older version; empty: no
  // upgrade.
  std::function<QCoro::Task<int>(const Repositories& repositories)> backfillFirstRunTourArt;
  SongEditScreenBuilder songEditScreen;  // ui/library_screens.h; empty: one opened file is dropped
  BatchImportOfOpenedFiles batchImport;  // ui/library_screens.h; empty: several opened files are dropped
};

struct AppHomeInputs {
  std::shared_ptr<const Repositories> repositories;
  // The controllers below are all required and outlive the view.
  std::shared_ptr<ActiveBandController> activeBand;
  std::shared_ptr<DeletedBandsController> deletedBands;
  std::shared_ptr<UnsyncedBandsController> unsyncedBands;
  std::shared_ptr<ErasedBandsController> erasedBands;
  std::shared_ptr<SyncStatusController> syncStatus;
  std::shared_ptr<SyncNowController> syncNow;
  std::shared_ptr<ActiveSyncController> activeSync;
  std::function<std::unique_ptr<BandSyncEngines>(QString bandId)> engineFactory;  // empty without cloud
  FirstRunSeams firstRun;
  ShellServices services;  // handed on to every tab shell
  // Builds the tab shell for one band; production: new detail::AppTabShell(inputs).
  std::function<TabShellView*(TabShellInputs)> buildTabShell;
  OneShotTimers* timers = nullptr;  // the 10-s warm-up; null: the system timers
};

// The longest wait of the first-run warm-up for the sample songs.
inline constexpr std::chrono::milliseconds kLibraryWarmTimeout{10'000};
// The version of the seeded tour content this build writes.
inline constexpr int kTourSeedVersion = 5;

namespace detail {

class HomeFailurePage;
class HomeProgressPage;
class HomeSyncEngines;

class AppHome : public QWidget {  // objectName "AppHome"
  Q_OBJECT
 public:
  enum class Phase { deciding, seeding, warming, revealed };

  // Starts the first run at once; the pending files and join links are
  // looked at after the first frame and at each of their changes.
  explicit AppHome(AppHomeInputs inputs, QWidget* parent = nullptr);
  // Stops listening, clears every handler installed into the sync-now and
  // active-sync controllers and disposes of the engines.
  ~AppHome() override;

  Phase phase() const { return phase_; }
  QWidget* currentTabShell() const;  // null while none is shown
  // The engines of the shown band, or null.
  BandSyncEngines* currentEngines() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Where the library part of the view stands.
  enum class Library { waiting, failed, shell };

  void setPhase(Phase phase);
  void updateStage();
  // The pending files and join links and the probe, once, after the view's
  // first frame, whichever page that frame shows.
  void watchFirstFrame();
  void runAfterFirstFrame();
  const SettingsRepository& settings() const;
  std::shared_ptr<const SettingsRepository> sharedSettings() const;

  // First run.
  QCoro::Task<> startFirstRun();
  QCoro::Task<bool> shouldSeedTour();
  QCoro::Task<> runVirginWelcome();
  QCoro::Task<> prepareLibrary();
  void markLibraryRendered(int songCount);
  void abandonLibraryWarm();
  void reveal();

  // The library.
  // The live band list, made on first use and kept.
  Stream<QList<Band>> bandsStream();
  void listenToLibrarySources();
  void buildLibrary();
  void showTabShell(const Band& band, bool syncEnabled);
  void ensurePlaceholder();
  QCoro::Task<> createPlaceholder();
  QCoro::Task<> maybeUpgradeTourSeedContent();

  // Opened files, join links and the probe.
  void onPendingImportFile();
  void onPendingJoinCode();
  QCoro::Task<> openImportForPendingFile();
  QCoro::Task<> openBandHubForPendingJoinLink();
  QCoro::Task<> maybeRunFileDialogProbe();

  AppHomeInputs inputs_;
  Phase phase_ = Phase::deciding;
  bool firstFrameDone_ = false;
  QPointer<QWidget> firstFrameWatched_;
  std::unique_ptr<HomeSyncEngines> engines_;
  bool placeholderInFlight_ = false;
  bool welcomeMarked_ = false;
  bool tourContentChecked_ = false;
  bool seededNow_ = false;
  bool importInFlight_ = false;

  // The seeding of this launch's first run, shared by its waiters.
  std::optional<QFuture<FirstRunBands>> seeding_;
  // The warm-up's end, and the song count it waits for.
  std::shared_ptr<QPromise<void>> libraryWarm_;
  int awaitedSongCount_ = 0;

  std::optional<Stream<QList<Band>>> bandsStream_;
  bool listening_ = false;
  std::optional<QList<Band>> bands_;
  std::optional<QString> bandsError_;
  Library library_ = Library::waiting;

  QWidget* libraryHost_;
  HomeFailurePage* failurePage_;
  HomeProgressPage* progress_;
  QPointer<TabShellView> shell_;
  QString shellBandId_;
};

}  // namespace detail
}  // namespace qv
