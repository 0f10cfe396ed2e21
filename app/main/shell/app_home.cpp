/*
 * Decides what the home view shows: a progress page, a failure page or the tab shell of one band.
 * Stream results and controller signals end in buildLibrary(), which works from the stored band
 * list, error, phase and active id. It picks a band, showTabShell() points the sync engines at it
 * and makes or updates the shell, and updateStage() sets which page is visible. An empty band list
 * starts createPlaceholder(). None of this library work runs until setPhase() reaches warming or
 * revealed.
 */
#include "main/shell/app_home.h"

#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "band/pending_join_code.h"
#include "core/background_task.h"
#include "core/exit_flag.h"
#include "core/listen_while_alive.h"
#include "db/exit_guard.h"
#include "import/pending_import_file.h"
#include "main/exit/first_run_seeding.h"
#include "main/shell/home_pages.h"
#include "main/shell/home_support.h"
#include "main/shell/home_sync_engines.h"
#include "menu/menu_states.h"
#include "records/local_identity.h"
#include "repositories/band_repository.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "sync/active_sync_controller.h"
#include "sync/sync_now_controller.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/onboarding/first_run_welcome.h"
#include "updates/update_check_controller.h"

#include <QStackedLayout>
#include <QTimer>

namespace qv::detail {

AppHome::AppHome(AppHomeInputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("AppHome"));
  libraryHost_ = new QWidget(this);
  libraryHost_->setObjectName(QStringLiteral("home-library"));
  new FirstRunRevealGate(libraryHost_, [this](int songCount) { markLibraryRendered(songCount); });
  auto* stack = new QStackedLayout(libraryHost_);
  stack->setContentsMargins(0, 0, 0, 0);
  failurePage_ = new HomeFailurePage;
  stack->addWidget(failurePage_);
  progress_ = new HomeProgressPage(this);
  // Old engines go once the current frame is done: whatever still runs on
  // their behalf in this turn finds them alive.
  engines_ = std::make_unique<HomeSyncEngines>(
      inputs_.engineFactory, *inputs_.syncNow, *inputs_.activeSync,
      [this](std::function<void()> action) { QTimer::singleShot(0, this, std::move(action)); });
  updateStage();

  auto holding = std::make_shared<QPromise<void>>();
  holding->start();
  // Registered before startFirstRun() is called: a QCoro task runs at once up to its first
  // suspension, so the future is already in place for code reached from it.
  setFirstRunSeeding(holding->future());
  runDetached(QStringLiteral("First run"), holdUntilDone(startFirstRun(), holding));

  connect(&PendingJoinCode::instance(), &PendingJoinCode::changed, this, &AppHome::onPendingJoinCode);
  connect(&PendingImportFile::instance(), &PendingImportFile::changed, this, &AppHome::onPendingImportFile);
}

AppHome::~AppHome() {
  // Before the widgets go: the handlers must not outlive the engines.
  engines_.reset();
  // The warm-up's waiter resumes on a later turn, finds the view gone and
  // ends, instead of waiting for its time-out.
  abandonLibraryWarm();
}

QWidget* AppHome::currentTabShell() const { return library_ == Library::shell ? shell_.data() : nullptr; }

BandSyncEngines* AppHome::currentEngines() const { return engines_->engines(); }

const SettingsRepository& AppHome::settings() const { return inputs_.repositories->settings(); }

// Shares ownership of the whole Repositories object while pointing at its settings, so a holder
// keeps both alive after the view is gone.
std::shared_ptr<const SettingsRepository> AppHome::sharedSettings() const {
  return std::shared_ptr<const SettingsRepository>(inputs_.repositories, &inputs_.repositories->settings());
}

void AppHome::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  libraryHost_->setGeometry(rect());
  progress_->setGeometry(rect());
}

// phase_ is stored first because buildLibrary() does nothing outside warming and revealed. The
// stage is also updated here, since buildLibrary() is skipped while deciding or seeding. Focus
// comes last: the library host stays disabled until updateStage() has seen revealed, and a
// disabled widget takes no focus.
void AppHome::setPhase(Phase phase) {
  phase_ = phase;
  if (phase == Phase::warming || phase == Phase::revealed) {
    listenToLibrarySources();
    buildLibrary();
  }
  updateStage();
  if (phase == Phase::revealed && currentTabShell()) shell_->setFocus(Qt::OtherFocusReason);
}

// Derives all visibility from phase_ and library_. Deciding and seeding show the progress page
// only; warming with a shell shows both; revealed with a shell shows the library alone. Revealed
// while waiting for a band hides the library and brings the progress page back. A failure page met
// while warming stays covered until the reveal.
void AppHome::updateStage() {
  const bool built = phase_ == Phase::warming || phase_ == Phase::revealed;
  // While warming the library is shown, so that it lays out and loads, but
  // disabled (no focus, no input) and covered by the opaque progress page.
  libraryHost_->setVisible(built && library_ != Library::waiting);
  libraryHost_->setEnabled(phase_ == Phase::revealed);
  progress_->setVisible(!built || phase_ == Phase::warming || library_ == Library::waiting);
  progress_->raise();
  watchFirstFrame();
}

void AppHome::watchFirstFrame() {
  if (firstFrameDone_) return;
  // The page in front covers the whole view, so its first paint is the
  // view's first frame. A page hidden before it was ever painted (a window
  // shown late) hands the watch on to the page shown in its place.
  QWidget* front =
      progress_->isVisibleTo(this) ? progress_ : static_cast<QStackedLayout*>(libraryHost_->layout())->currentWidget();
  // updateStage() comes here on each change, so the page already being watched must not be
  // registered twice.
  if (!front || front == firstFrameWatched_) return;
  firstFrameWatched_ = front;
  afterFirstFrame(front, [this] { runAfterFirstFrame(); });
}

void AppHome::runAfterFirstFrame() {
  if (firstFrameDone_) return;
  firstFrameDone_ = true;
  // A join code or file set before the constructor connected sends no signal to this view, so both
  // are looked at once here.
  onPendingJoinCode();
  onPendingImportFile();
  runDetached(this, QStringLiteral("File dialog probe"), maybeRunFileDialogProbe());
}

Stream<QList<Band>> AppHome::bandsStream() {
  if (!bandsStream_) bandsStream_ = inputs_.repositories->bands().watchAll();
  return *bandsStream_;
}

void AppHome::listenToLibrarySources() {
  // The connections stay for the view's life, so going from warming to revealed must not add them
  // twice.
  if (listening_) return;
  listening_ = true;
  listenWhileAlive<QList<Band>>(
      this, abandonWatchOnExit(QStringLiteral("home band list"), bandsStream()),
      [this](const QList<Band>& bands) {
        // A new list clears an earlier error, so the view leaves the failure page by itself.
        bands_ = bands;
        bandsError_.reset();
        buildLibrary();
      },
      [this](std::exception_ptr error) {
        bandsError_ = describeException(error);
        buildLibrary();
      });
  connect(inputs_.deletedBands.get(), &BandIdSetController::changed, this, &AppHome::buildLibrary);
  connect(inputs_.unsyncedBands.get(), &BandIdSetController::changed, this, &AppHome::buildLibrary);
  connect(inputs_.erasedBands.get(), &BandIdSetController::changed, this, &AppHome::buildLibrary);
  connect(&MinVersionGate::instance(), &MinVersionGate::changed, this, &AppHome::buildLibrary);
  connect(inputs_.activeBand.get(), &ActiveBandController::changed, this, &AppHome::buildLibrary);
}

void AppHome::buildLibrary() {
  if (phase_ != Phase::warming && phase_ != Phase::revealed) return;
  auto* stack = static_cast<QStackedLayout*>(libraryHost_->layout());
  if (bandsError_) {
    abandonLibraryWarm();
    failurePage_->setError(*bandsError_);
    stack->setCurrentWidget(failurePage_);
    library_ = Library::failed;
  } else if (!bands_) {
    library_ = Library::waiting;
  } else {
    const std::optional<QString>& activeId = inputs_.activeBand->value();
    const Band* chosen = nullptr;
    for (const Band& band : *bands_) {
      if (activeId && band.id == *activeId) chosen = &band;
    }
    // With bands A and B and active id B, B is chosen; with no id, or the id of a band no longer
    // listed, A is.
    if (!chosen && !bands_->isEmpty()) chosen = &bands_->first();
    if (chosen) {
      showTabShell(*chosen, !MinVersionGate::instance().belowMinimum());
    } else {
      ensurePlaceholder();
      library_ = Library::waiting;
    }
  }
  updateStage();
}

void AppHome::showTabShell(const Band& band, bool syncEnabled) {
  // This method runs again on each rebuild, so one-time work sits behind a flag that is set before
  // its task starts.
  if (!tourContentChecked_) {
    tourContentChecked_ = true;
    runDetached(this, QStringLiteral("Tour content upgrade"), maybeUpgradeTourSeedContent());
  }
  const bool deletedByManager = inputs_.deletedBands->contains(band.id);
  const bool cloudBand = isServerBacked(band);
  // Engines are asked for only when the band is server-backed, sync is enabled and the band is not
  // in the deleted set; a local placeholder gives nullopt.
  engines_->serve(cloudBand && syncEnabled && !deletedByManager ? std::optional<QString>(band.id) : std::nullopt);
  if (cloudBand && !welcomeMarked_) {
    welcomeMarked_ = true;
    runDetached(this, QStringLiteral("First-run welcome mark"), settings().setBool(kWelcomeDoneKey, true));
  }
  BandMenuState::instance().setBandName(band.name);

  TabShellInputs shellInputs;
  shellInputs.repositories = inputs_.repositories;
  shellInputs.band = band;
  shellInputs.bandId = band.id;
  shellInputs.bandName = band.name;
  shellInputs.cloudBand = cloudBand;
  shellInputs.unsynced = inputs_.unsyncedBands->contains(band.id);
  shellInputs.erased = inputs_.erasedBands->contains(band.id);
  shellInputs.deletedByManager = deletedByManager;
  shellInputs.syncStatus = syncEnabled ? inputs_.syncStatus : nullptr;
  shellInputs.seededNow = seededNow_;
  shellInputs.remoteErase = inputs_.activeSync->remoteEraseHandler();
  shellInputs.services = inputs_.services;
  auto* stack = static_cast<QStackedLayout*>(libraryHost_->layout());
  if (shell_ && shellBandId_ == band.id) {
    // The same band keeps its shell, which takes the band's new name and flags.
    shell_->takeInputs(std::move(shellInputs));
  } else {
    if (shell_) {
      stack->removeWidget(shell_);
      shell_->hide();
      shell_->deleteLater();
    }
    // Cleared first, so that an empty builder, or one that returns null, leaves no shell and the
    // view goes to waiting.
    shell_ = nullptr;
    if (inputs_.buildTabShell) shell_ = inputs_.buildTabShell(std::move(shellInputs));
    shellBandId_ = band.id;
    if (shell_) stack->addWidget(shell_);
  }
  if (shell_) {
    stack->setCurrentWidget(shell_);
    library_ = Library::shell;
  } else {
    library_ = Library::waiting;
  }
}

void AppHome::ensurePlaceholder() {
  // Several rebuilds can see the same empty list before the new row arrives; the flag keeps them
  // from making a second band.
  if (placeholderInFlight_) return;
  placeholderInFlight_ = true;
  runDetached(this, QStringLiteral("Placeholder band"), createPlaceholder());
}

// Creates the band, stores its id as the active choice and only then sets the active-band
// controller. The shared pointers are copied into the coroutine because the view may be destroyed
// during an await; the work still finishes then, and only placeholderInFlight_ needs the mounted
// check.
QCoro::Task<> AppHome::createPlaceholder() {
  // Once the exit has begun nothing more is written (no row, no choice),
  // and the placeholder stays in flight, so that none is tried again.
  if (isExitInFlight()) co_return;
  StillThere mounted(this);
  const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  const std::shared_ptr<ActiveBandController> activeBand = inputs_.activeBand;
  std::exception_ptr failure;
  try {
    NewBand placeholder;
    placeholder.bandCode = QString::fromUtf16(kLocalOnlyBandCode);
    placeholder.name = kOwnBandName.toString();
    placeholder.updatedBy = LocalIdentity::instance().updatedBy();
    QCoro::Task<Band> creating = repositories->bands().create(placeholder);
    const Band created = co_await std::move(creating);
    if (isExitInFlight()) co_return;
    QCoro::Task<> storing = repositories->settings().set(QString::fromUtf16(kActiveBandIdKey), created.id);
    co_await std::move(storing);
    if (isExitInFlight()) co_return;
    activeBand->setValue(created.id);
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared either way, so that a later empty band list makes a new one.
  if (mounted) placeholderInFlight_ = false;
  // Rethrown after the flag is cleared, so the failure reaches runDetached() and a later rebuild
  // can try again.
  if (failure) std::rethrow_exception(failure);
}

// Runs the backfill only where the tour was seeded (a missing or false mark stops it) and its
// version is below kTourSeedVersion. A missing version counts as 1, which is below 5, so the
// backfill runs; a stored 5 ends the check.
QCoro::Task<> AppHome::maybeUpgradeTourSeedContent() {
  if (!inputs_.firstRun.backfillFirstRunTourArt) co_return;
  StillThere mounted(this);
  const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  // Copied, because the callable in inputs_ goes with the view while this coroutine may still be
  // suspended.
  const auto backfill = inputs_.firstRun.backfillFirstRunTourArt;
  const SettingsRepository& settings = repositories->settings();
  try {
    QCoro::Task<std::optional<bool>> readingSeeded = settings.getBool(kTourSeededKey);
    const std::optional<bool> seeded = co_await std::move(readingSeeded);
    if (!mounted || isExitInFlight() || seeded != true) co_return;
    QCoro::Task<std::optional<qint64>> readingVersion = settings.getInt(kTourSeedVersionKey);
    const std::optional<qint64> version = co_await std::move(readingVersion);
    if (!mounted || isExitInFlight() || version.value_or(1) >= kTourSeedVersion) co_return;
    QCoro::Task<int> filling = backfill(*repositories);
    co_await std::move(filling);
    if (!mounted || isExitInFlight()) co_return;
    // Stored last, so a failed or interrupted backfill leaves the old version and is tried again
    // on a later launch.
    QCoro::Task<> storing = settings.setInt(kTourSeedVersionKey, kTourSeedVersion);
    co_await std::move(storing);
  } catch (...) {
    logFirstRunFailure(QStringLiteral("Tour art backfill failed: "), std::current_exception());
  }
}

}  // namespace qv::detail
