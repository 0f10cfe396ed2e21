// The first run of the home view: the fresh-install decision, the seeding,
// the welcome dialog over the library's warm-up, and the reveal.

#include "band/active_band_controller.h"
#include "band/pending_join_code.h"
#include "core/background_task.h"
#include "core/exit_flag.h"
#include "core/first_value.h"
#include "core/log.h"
#include "core/shared_result.h"
#include "keyboard/one_shot_timers.h"
#include "main/shell/app_home.h"
#include "main/shell/home_pages.h"
#include "main/shell/home_support.h"
#include "records/local_identity.h"
#include "repositories/band_repository.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/onboarding/first_run_welcome.h"

#include <qcoro/qcorofuture.h>

namespace qv::detail {

namespace {

using Seeder = std::function<QCoro::Task<FirstRunBands>(const Repositories&, QString)>;

// Keeps a cloud band the user had active; otherwise, unless somebody chose
// a band meanwhile, makes the sample band the first-run default. Then
// stores the choice.
QCoro::Task<> activateSampleBand(const Repositories& repositories, ActiveBandController& activeBand,
                                 QString sampleBandId) {
  // Taken before the read below suspends; a different number afterwards means that a band was
  // chosen meanwhile.
  const qint64 generation = activeBand.selectionGeneration();
  bool keep = false;
  if (const std::optional<QString> current = activeBand.value()) {
    QCoro::Task<std::optional<Band>> reading = repositories.bands().getById(*current);
    const std::optional<Band> band = co_await std::move(reading);
    // A band that is missing, deleted or not server-backed gives way to the sample band.
    keep = band && !band->deleted && isServerBacked(*band);
  }
  if (!keep && activeBand.selectionGeneration() == generation && !sampleBandId.isEmpty()) {
    activeBand.activateFirstRunDefault(sampleBandId);
  }
  // Read afresh, as it can be the kept band, the default just set or a choice made during the
  // read.
  const std::optional<QString> chosen = activeBand.value();
  if (!chosen) co_return;
  const SettingsRepository& settings = repositories.settings();
  if (activeBand.firstRunDefaultId() == chosen) {
    QCoro::Task<> marking = settings.set(QString::fromUtf16(kFirstRunDefaultBandIdKey), *chosen);
    co_await std::move(marking);
  }
  // The marking above may have suspended, so the choice is compared once more and an outdated id
  // is not stored.
  if (activeBand.value() == chosen) {
    QCoro::Task<> storing = settings.set(QString::fromUtf16(kActiveBandIdKey), *chosen);
    co_await std::move(storing);
  }
}

// The seeding itself. It holds everything it uses, so that it completes
// also when the view is gone (the exit teardown waits for it).
QCoro::Task<FirstRunBands> seedFirstRunLibrary(std::shared_ptr<const Repositories> repositories,
                                               std::shared_ptr<ActiveBandController> activeBand, Seeder seeder) {
  FirstRunBands seeded;
  seeded.songCount = 0;
  if (seeder) {
    QCoro::Task<FirstRunBands> seeding = seeder(*repositories, LocalIdentity::instance().updatedBy());
    seeded = co_await std::move(seeding);
  }
  // Reached only when the seeder has not thrown, so a failed seeding leaves the version unwritten.
  QCoro::Task<> versioning = repositories->settings().setInt(kTourSeedVersionKey, kTourSeedVersion);
  co_await std::move(versioning);
  // A failed activation is only logged, and the art is still attached.
  try {
    QCoro::Task<> activating = activateSampleBand(*repositories, *activeBand, seeded.sampleBand.id);
    co_await std::move(activating);
  } catch (...) {
    logFirstRunFailure(QStringLiteral("First-run band activation failed: "), std::current_exception());
  }
  // An exception here fails the whole shared seeding, and prepareLibrary() then waits for no
  // particular song count.
  if (seeded.attachArt) {
    QCoro::Task<> attaching = seeded.attachArt();
    co_await std::move(attaching);
  }
  co_return seeded;
}

// Wraps the shared future in a new task per call, so the preparation can be awaited repeatedly
// while its work runs once.
QCoro::Task<> awaitFuture(QFuture<void> future) { co_await future; }

}  // namespace

// True only when four signs agree: not marked as seeded, no stored active band, welcome not done
// and an empty first band list. A read that throws is logged and answers false, so a doubtful
// state is not seeded.
QCoro::Task<bool> AppHome::shouldSeedTour() {
  const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  const Stream<QList<Band>> bands = bandsStream();
  const SettingsRepository& settings = repositories->settings();
  try {
    QCoro::Task<std::optional<bool>> readingSeeded = settings.getBool(kTourSeededKey);
    const std::optional<bool> seeded = co_await std::move(readingSeeded);
    // An absent value and a stored false both go on, as neither equals true.
    if (seeded == true) co_return false;
    QCoro::Task<std::optional<QString>> readingActive = settings.get(QString::fromUtf16(kActiveBandIdKey));
    const std::optional<QString> active = co_await std::move(readingActive);
    if (active) co_return false;
    QCoro::Task<std::optional<bool>> readingWelcome = settings.getBool(kWelcomeDoneKey);
    const std::optional<bool> welcomed = co_await std::move(readingWelcome);
    if (welcomed == true) co_return false;
    QCoro::Task<QList<Band>> listing = firstValueOf(bands);
    const QList<Band> first = co_await std::move(listing);
    co_return first.isEmpty();
  } catch (...) {
    logFirstRunFailure(QStringLiteral("First-run virgin-install check failed: "), std::current_exception());
  }
  co_return false;
}

QCoro::Task<> AppHome::startFirstRun() {
  StillThere mounted(this);
  // What is needed after a suspension is copied up front; members are touched again only once
  // mounted has been checked.
  const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  const std::shared_ptr<ActiveBandController> activeBand = inputs_.activeBand;
  const Seeder seeder = inputs_.firstRun.seedFirstRunBands;
  QCoro::Task<bool> deciding = shouldSeedTour();
  const bool fresh = co_await std::move(deciding);
  // Once the exit has begun the view is left as it is: no reveal, and no
  // marks or seeding that the teardown would have to wait for.
  if (!mounted || isExitInFlight()) co_return;
  if (!fresh) {
    reveal();
    co_return;
  }
  seededNow_ = true;
  setPhase(Phase::seeding);
  // Both before any seeding: a seeding that fails is not tried again on
  // the next launch.
  std::exception_ptr failure;
  try {
    QCoro::Task<> markingSeeded = repositories->settings().setBool(kTourSeededKey, true);
    co_await std::move(markingSeeded);
    QCoro::Task<> markingPrompt = repositories->settings().setBool(kTourPromptDoneKey, true);
    co_await std::move(markingPrompt);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Unmarked, a seeding now could be repeated at every launch: the
    // library is shown as it is instead.
    logFirstRunFailure(QStringLiteral("First-run initialization failed: "), failure);
    if (mounted && !isExitInFlight()) reveal();
    co_return;
  }
  // Only the exit counts here, not mounted: the marks are already stored, so the next launch would
  // not make up for a seeding skipped because the view went away.
  if (isExitInFlight()) co_return;
  // The shared future has two waiters, this coroutine and prepareLibrary().
  QFuture<FirstRunBands> seeding = shareTask(seedFirstRunLibrary(repositories, activeBand, seeder));
  if (mounted) {
    // Stored before the welcome is scheduled, because prepareLibrary() reads it to learn whether
    // there is a seeding to wait for.
    seeding_ = seeding;
    // The progress page stands over the whole view while seeding.
    afterFirstFrame(progress_, [this] { runDetached(this, QStringLiteral("First-run welcome"), runVirginWelcome()); });
  }
  try {
    co_await seeding;
  } catch (...) {
    logFirstRunFailure(QStringLiteral("First-run initialization failed: "), std::current_exception());
  }
}

QCoro::Task<> AppHome::runVirginWelcome() {
  StillThere mounted(this);
  // Started once and shared: the dialog can await it through the callback, and the code below
  // awaits it again.
  const QFuture<void> preparation = shareTask(prepareLibrary());
  const FirstRunPreparation awaitPreparation = [preparation] { return awaitFuture(preparation); };
  try {
    QCoro::Task<> welcoming = showFirstRunWelcomeDialog(this, awaitPreparation);
    co_await std::move(welcoming);
  } catch (...) {
    // Without the dialog the library is still revealed once prepared.
    logFirstRunFailure(QStringLiteral("First-run welcome failed: "), std::current_exception());
  }
  QFuture<void> preparing = preparation;
  // Awaited whether the dialog closed normally or failed, so the reveal never overtakes the
  // preparation.
  co_await preparing;
  if (!mounted || isExitInFlight()) co_return;
  // Read before the reveal hands the code to the band hub.
  const bool joinPending = PendingJoinCode::instance().value().has_value();
  reveal();
  // importInFlight_ is read after reveal(), so an import begun there also holds the tour back.
  if (!joinPending && !importInFlight_) {
    runDetached(this, QStringLiteral("Coach tour"), FirstRunCoachTour::instance().maybeStart(sharedSettings()));
  }
}

// Waits for the seeding, if there is one, and then for the library to be drawn. That second wait
// ends with whichever comes first: a sufficient count in markLibraryRendered(), a switch away from
// the sample band or the timeout.
QCoro::Task<> AppHome::prepareLibrary() {
  StillThere mounted(this);
  const std::shared_ptr<ActiveBandController> activeBand = inputs_.activeBand;
  OneShotTimers& timers = inputs_.timers ? *inputs_.timers : systemTimers();
  std::optional<QString> awaitedBand;
  int awaitedCount = 0;
  if (seeding_) {
    QFuture<FirstRunBands> seeding = *seeding_;
    try {
      const FirstRunBands seeded = co_await seeding;
      // The seeded count is awaited only while the sample band is active, since another band need
      // not reach it. Otherwise the count stays 0, and the first report of rendered songs ends the
      // wait.
      if (!seeded.sampleBand.id.isEmpty() && activeBand->value() == seeded.sampleBand.id) {
        awaitedBand = seeded.sampleBand.id;
        awaitedCount = seeded.songCount;
      }
    } catch (...) {
      logFirstRunFailure(QStringLiteral("First-run Tour seed failed: "), std::current_exception());
    }
  }
  if (!mounted || isExitInFlight()) co_return;
  // Shared by this coroutine, the member and the timer callback, so it outlives the view if that
  // goes first.
  auto warm = std::make_shared<QPromise<void>>();
  warm->start();
  // Promise and count are in place before the phase changes, so a render report set off by
  // setPhase() already finds them.
  libraryWarm_ = warm;
  awaitedSongCount_ = awaitedCount;
  QMetaObject::Connection switching;
  if (awaitedBand) {
    switching = connect(activeBand.get(), &ActiveBandController::changed, this, [this, activeBand, awaitedBand] {
      if (activeBand->value() != awaitedBand) abandonLibraryWarm();
    });
  }
  setPhase(Phase::warming);
  auto timedOut = std::make_shared<bool>(false);
  const std::unique_ptr<OneShotTimer> timeout = timers.start(kLibraryWarmTimeout, [warm, timedOut] {
    // A timer firing after the library was drawn must neither report a timeout nor finish the
    // promise again.
    if (warm->future().isFinished()) return;
    *timedOut = true;
    warm->finish();
  });
  QFuture<void> ending = warm->future();
  co_await ending;
  if (*timedOut) {
    debugLog(QStringLiteral("First-run reveal timed out waiting for ") + QString::number(awaitedCount) +
             QStringLiteral(" songs."));
  }
  // If the view is gone, Qt has already dropped the connection along with its receiver. With no
  // awaited band the connection is empty, and disconnecting it does nothing.
  if (mounted) disconnect(switching);
}

void AppHome::markLibraryRendered(int songCount) {
  // With 12 awaited songs, a report of 5 keeps the wait going and one of 12 ends it.
  if (songCount >= awaitedSongCount_) abandonLibraryWarm();
}

void AppHome::abandonLibraryWarm() {
  // The promise is null until prepareLibrary() sets it, and it may already be finished by the
  // timeout or an earlier report.
  if (libraryWarm_ && !libraryWarm_->future().isFinished()) libraryWarm_->finish();
}

void AppHome::reveal() {
  // The phase changes first, so a pending join code or import file is handled with the library
  // already revealed. A launch that seeds nothing comes here straight from startFirstRun().
  setPhase(Phase::revealed);
  onPendingJoinCode();
  onPendingImportFile();
}

}  // namespace qv::detail
