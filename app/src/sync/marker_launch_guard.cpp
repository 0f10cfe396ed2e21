/*
 * Decides whether cloud work may run unattended, using a marker in the settings that is raised
 * before the work and lowered once it has gone well. decide() counts a marker found still raised
 * as a strike, and two strikes pause the guard for that build; otherwise armMarker() raises the
 * marker and starts a watchdog. settle() lowers it after both reports, on reportLeftResumed() or
 * when the watchdog fires. clearForSignOut() wipes the keys, and a new decision waits for that.
 * Coroutines may outlive the guard, so they check a QPointer before touching members after an
 * await.
 */
#include "sync/marker_launch_guard.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/shared_result.h"
#include "db/exit_guard.h"
#include "repositories/settings_repository.h"
#include "sync/sync_status_controller.h"

#include <qcoro/qcorofuture.h>
#include <QPointer>

namespace qv {
namespace {

const QString kPending = QString::fromUtf16(kCloudGuardPendingKey);
const QString kStrikes = QString::fromUtf16(kCloudGuardStrikesKey);
const QString kTrippedBuild = QString::fromUtf16(kCloudGuardTrippedBuildKey);

template <class T>
QCoro::Task<T> awaitFuture(QFuture<T> future) {
  co_return co_await future;
}

QCoro::Task<> awaitVoidFuture(QFuture<void> future) { co_await future; }

QFuture<void> finishedFuture() {
  QPromise<void> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

QFuture<bool> answered(bool answer) {
  QPromise<bool> promise;
  promise.start();
  promise.addResult(answer);
  promise.finish();
  return promise.future();
}

QCoro::Task<> writeKeys(std::shared_ptr<const SettingsRepository> settings, SettingsMap entries) {
  QCoro::Task<> writing = settings->setAll(std::move(entries));
  co_await std::move(writing);
}

}  // namespace

MarkerLaunchGuard::MarkerLaunchGuard(std::function<QCoro::Task<QString>()> runningBuild,
                                     std::shared_ptr<const SettingsRepository> settings,
                                     std::shared_ptr<SyncStatusController> status, OneShotTimers* timers)
    : runningBuild_(std::move(runningBuild)),
      settings_(std::move(settings)),
      status_(std::move(status)),
      timers_(timers ? *timers : systemTimers()) {}

MarkerLaunchGuard::~MarkerLaunchGuard() = default;

QCoro::Task<bool> MarkerLaunchGuard::mayRunUnattended(QString uid) {
  // A repeat call for the same uid shares the one run, so the marker that run raised is not read
  // back as a strike.
  if (!decision_ || decisionKey_ != uid) {
    decisionKey_ = uid;
    decision_ = shareTask(decide());
  }
  return awaitFuture(*decision_);
}

QCoro::Task<std::optional<QString>> MarkerLaunchGuard::runningBuildOrNone() {
  try {
    QCoro::Task<QString> asking = runningBuild_();
    const QString build = co_await std::move(asking);
    if (build.isEmpty()) co_return std::nullopt;
    co_return build;
  } catch (...) {
    debugLog(QStringLiteral("Cloud launch guard: build number unavailable: ") +
             describeException(std::current_exception()));
    co_return std::nullopt;
  }
}

QCoro::Task<bool> MarkerLaunchGuard::decide() {
  const QPointer<MarkerLaunchGuard> alive(this);
  // A pointer of its own, because the settings are read below after an await that has no check of
  // the guard in between.
  const std::shared_ptr<const SettingsRepository> settings = settings_;
  // A clearing in progress must finish first; otherwise the old keys could be read, or the
  // clearing could wipe a marker raised meanwhile.
  if (clearing_) {
    try {
      co_await *clearing_;
    } catch (...) {
      // The sign-out reports its own failure.
    }
    if (!alive) co_return false;
  }
  QCoro::Task<std::optional<QString>> asking = runningBuildOrNone();
  const std::optional<QString> running = co_await std::move(asking);
  QCoro::Task<SettingsMap> reading = settings->getMany({kPending, kStrikes, kTrippedBuild});
  const SettingsMap stored = co_await std::move(reading);
  if (!alive) co_return false;
  std::optional<QString> tripped = stored.get(kTrippedBuild) ? std::optional(*stored.get(kTrippedBuild)) : std::nullopt;
  if (tripped && tripped->isEmpty()) tripped.reset();
  bool pending = stored.get(kPending) && *stored.get(kPending) == u"true";
  int strikes = 0;
  if (const QString* text = stored.get(kStrikes)) strikes = text->trimmed().toInt();
  // When the running build is unknown nothing can be compared, and the trip stands.
  if (tripped && running && *tripped != *running) {
    // The build that tripped is not the one running now.
    QCoro::Task<> clearing = clearKeys();
    co_await std::move(clearing);
    if (!alive) co_return false;
    tripped.reset();
    pending = false;
    strikes = 0;
  }
  int next = 0;
  SettingsMap writes;
  if (pending) {
    // The last run never lowered its marker. With one strike stored this makes 2, which trips
    // below; lowering the marker in the same write keeps a paused launch from counting it again.
    next = strikes + 1;
    writes.set(kStrikes, QString::number(next));
    writes.set(kPending, QStringLiteral("false"));
  } else if (strikes > 0 && !tripped) {
    // The last run settled, so strikes have to follow one another to trip: a stored 1 falls back
    // to 0.
    writes.set(kStrikes, QStringLiteral("0"));
  } else if (strikes > 0) {
    // Already tripped and no new strike: the count stays, and so does the pause.
    next = strikes;
  }
  strikes_ = next;
  if (next >= 2 && !tripped) {
    // "unknown" differs from a real build number, so a later launch that can read its number lifts
    // the trip.
    tripped = running.value_or(QStringLiteral("unknown"));
    writes.set(kTrippedBuild, *tripped);
  }
  if (!writes.isEmpty()) {
    QCoro::Task<> writing = writeKeys(settings, writes);
    // Awaited before arming, so that the "false" written here cannot land after the "true" of
    // armMarker().
    co_await std::move(writing);
    if (!alive) co_return false;
  }
  if (!tripped) {
    const QFuture<void> marking = armMarker();
    setState(CloudGuardState::armed);
    // The answer true waits until the marker is stored, so work that depends on it cannot start
    // unmarked; a failed write fails the decision.
    co_await marking;
    co_return true;
  }
  enterPaused(*tripped);
  co_return false;
}

QFuture<void> MarkerLaunchGuard::armMarker() {
  // Reports count from this arming on; one left over from an earlier phase would let a single new
  // report settle the marker.
  bootstrapSettled_ = false;
  backupSettled_ = false;
  markerArmed_ = true;
  const QFuture<void> marking = shareTask(writeKeys(settings_, {{kPending, QStringLiteral("true")}}));
  // If the reports do not come within the window, the watchdog settles in their place.
  watchdog_ = timers_.start(kCloudGuardMarkerWindow, [this] {
    // Not destroyed inside its own firing: it goes after this event.
    std::shared_ptr<OneShotTimer> fired(watchdog_.release());
    detail::postToLoop(this, [fired] {});
    settleDetached();
  });
  return marking;
}

QFuture<void> MarkerLaunchGuard::settle() {
  // A later call joins the latest settle, running or done; if there has been none, it is finished
  // at once.
  if (!markerArmed_) return settleRun_ ? *settleRun_ : finishedFuture();
  markerArmed_ = false;
  attendedPhase_ = false;
  watchdog_.reset();
  // Noted before the reset below, so that settleKeys() rewrites the strike and trip keys just
  // where there was something to clear.
  const bool hadStrikes = strikes_ != 0;
  const bool hadTrip = trippedBuild_.has_value();
  strikes_ = 0;
  trippedBuild_.reset();
  settleRun_ = shareTask(abandonOnExit(QStringLiteral("cloud launch guard settle"),
                                       [this, hadStrikes, hadTrip] { return settleKeys(hadStrikes, hadTrip); }));
  return *settleRun_;
}

QCoro::Task<> MarkerLaunchGuard::settleKeys(bool hadStrikes, bool hadTrip) {
  const QPointer<MarkerLaunchGuard> alive(this);
  SettingsMap writes{{kPending, QStringLiteral("false")}};
  if (hadStrikes) writes.set(kStrikes, QStringLiteral("0"));
  if (hadTrip) writes.set(kTrippedBuild, QString());
  QCoro::Task<> writing = writeKeys(settings_, std::move(writes));
  co_await std::move(writing);
  if (alive) setState(CloudGuardState::armed);
}

void MarkerLaunchGuard::settleDetached() {
  // Nobody awaits this settle; its failure is logged.
  runDetached(this, QStringLiteral("Cloud launch guard settle"), awaitVoidFuture(settle()));
}

void MarkerLaunchGuard::settleIfBothResolved() {
  if (bootstrapSettled_ && backupSettled_) settleDetached();
}

void MarkerLaunchGuard::reportBootstrapSettled() {
  bootstrapSettled_ = true;
  settleIfBothResolved();
}

void MarkerLaunchGuard::reportBackupSettled() {
  backupSettled_ = true;
  settleIfBothResolved();
}

void MarkerLaunchGuard::reportLeftResumed() {
  // Lowered even with reports outstanding, so that a process ended after this point does not leave
  // a strike behind.
  if (markerArmed_) settleDetached();
}

void MarkerLaunchGuard::enterPaused(const QString& build) {
  trippedBuild_ = build;
  markerArmed_ = false;
  attendedPhase_ = false;
  watchdog_.reset();
  debugLog(QStringLiteral("Cloud launch guard: paused (strikes %1, build %2)").arg(strikes_).arg(build));
  setState(CloudGuardState::paused);
}

void MarkerLaunchGuard::setState(CloudGuardState state) {
  // The status controller is told even when the state stays the same; changed() is emitted for a
  // real change alone.
  if (state == CloudGuardState::paused) {
    status_->reportPaused(this);
  } else {
    status_->reportStopped(this);
  }
  if (state == state_) return;
  state_ = state;
  Q_EMIT changed();
}

QCoro::Task<> MarkerLaunchGuard::settleForExit() {
  const QPointer<MarkerLaunchGuard> alive(this);
  // A decision still running may be about to raise the marker; settling before it ends would find
  // nothing to lower.
  if (decision_) {
    try {
      co_await *decision_;
    } catch (...) {
      // A failed decision armed nothing that would need settling.
    }
    if (!alive) co_return;
  }
  co_await settle();
}

QCoro::Task<> MarkerLaunchGuard::clearForSignOut() {
  const QPointer<MarkerLaunchGuard> alive(this);
  watchdog_.reset();
  markerArmed_ = false;
  attendedPhase_ = false;
  // Without a cached decision the next mayRunUnattended() decides afresh, waiting for the clearing
  // started below.
  decision_.reset();
  decisionKey_.reset();
  // The number tells overlapping clearings apart: if a second starts while the first is awaited,
  // the first finds 2 instead of its 1 and leaves clearing_ to the second.
  const quint64 number = ++clearings_;
  clearing_ = shareTask(clearKeys());
  const QFuture<void> clearing = *clearing_;
  try {
    co_await clearing;
  } catch (...) {
    if (alive && clearings_ == number) clearing_.reset();
    throw;
  }
  if (!alive) co_return;
  if (clearings_ == number) clearing_.reset();
  setState(CloudGuardState::undecided);
}

QCoro::Task<> MarkerLaunchGuard::clearKeys() {
  const QPointer<MarkerLaunchGuard> alive(this);
  QCoro::Task<> writing = writeKeys(
      settings_, {{kPending, QStringLiteral("false")}, {kStrikes, QStringLiteral("0")}, {kTrippedBuild, QString()}});
  co_await std::move(writing);
  if (!alive) co_return;
  // Reset after the write, so a failed one leaves the strikes and the trip in memory as they were.
  strikes_ = 0;
  trippedBuild_.reset();
}

QCoro::Task<> MarkerLaunchGuard::runAttendedPhase() {
  // A call during a running phase joins it instead of arming again.
  if (!attendedRun_) {
    const quint64 number = ++attendedRuns_;
    attendedRun_ = shareTask(attendedPhaseSteps(number));
    // A phase with nothing to wait for is over already.
    if (attendedRun_->isFinished()) attendedRun_.reset();
  }
  return attendedRun_ ? awaitVoidFuture(*attendedRun_) : completedTask();
}

QCoro::Task<> MarkerLaunchGuard::attendedPhaseSteps(quint64 number) {
  const QPointer<MarkerLaunchGuard> alive(this);
  const QFuture<void> marking = armMarker();
  // Replaces a paused answer for the same uid. The stored trip remains until settle(), so if the
  // process ends earlier, the next launch of the same build is paused again.
  decision_ = answered(true);
  attendedPhase_ = true;
  std::exception_ptr markFailure;
  try {
    co_await marking;
  } catch (...) {
    // Kept rather than thrown at once, so that the run is still forgotten below; without a stored
    // marker the pass is skipped.
    markFailure = std::current_exception();
  }
  if (alive && attendedPass_ && !markFailure) {
    try {
      QCoro::Task<> passing = attendedPass_();
      co_await std::move(passing);
    } catch (...) {
      debugLog(QStringLiteral("Cloud launch guard: attended pass failed: ") +
               describeException(std::current_exception()));
    }
  }
  // Forgotten once done, unless another phase took its place.
  if (alive && attendedRuns_ == number) attendedRun_.reset();
  if (markFailure) std::rethrow_exception(markFailure);
}

}  // namespace qv
