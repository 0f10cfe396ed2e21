/*
 * Runs the life cycle of one band's sync. Starting loads the sent-writes ledger, watches the local
 * dirty count and opens the remote listen; counts then drive the pull gate and the sweep, batches
 * go to the inbound side, and a listen error leads to a delayed new listen. Stopping cancels the
 * subscriptions and timers and clears the working state, so that the engine can start again.
 * Callbacks and resumed steps check `started_`, the generation or the listen number to find out
 * whether they are outdated.
 */
#include "sync/sync_engine.h"

#include "auth/auth_service.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "core/log.h"
#include "core/serial_chain.h"
#include "core/shared_result.h"
#include "sync/sync_errors.h"
#include "sync/sync_status_controller.h"

#include <qcoro/qcorofuture.h>
#include <QPromise>

namespace qv {
namespace {

// Gives a future that has already finished, so that waiting on it before any real work was begun
// returns at once.
QFuture<void> readySyncFuture() {
  QPromise<void> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

std::chrono::milliseconds processMonotonicNow() { return std::chrono::milliseconds(millisecondsSinceProcessStart()); }

MonotonicSource monotonicOr(const MonotonicSource& given) {
  return given ? given : MonotonicSource(processMonotonicNow);
}

// The future is a by-value parameter and so lives in the coroutine's frame until the load has
// ended, whatever becomes of the caller's copy.
QCoro::Task<> awaitSentWritesLoad(QFuture<void> loaded) { co_await loaded; }

}  // namespace

void SyncStopwatch::start() {
  // Starting a running stopwatch keeps its first origin, so the time already running is not lost.
  if (!startedAt_) startedAt_ = now_();
}

void SyncStopwatch::stop() {
  if (!startedAt_) return;
  accumulated_ += now_() - *startedAt_;
  startedAt_.reset();
}

void SyncStopwatch::reset() {
  accumulated_ = std::chrono::milliseconds(0);
  // A running stopwatch goes on from zero, a stopped one stays stopped. To end at zero and at
  // rest, it takes stop() as well as reset().
  if (startedAt_) startedAt_ = now_();
}

std::chrono::milliseconds SyncStopwatch::elapsed() const {
  // Adds the current run to the finished ones: 3 s, a stop, then 2 s so far give 5 s.
  return accumulated_ + (startedAt_ ? now_() - *startedAt_ : std::chrono::milliseconds(0));
}

// `timers_` and the clocks read the member `stores_`, not the parameter already moved from. That
// relies on `stores_` being declared before them.
SyncEngine::SyncEngine(SyncEngineConfig config, SyncEngineStores stores)
    : config_(std::move(config)),
      stores_(std::move(stores)),
      timers_(stores_.timers ? *stores_.timers : systemTimers()),
      pauseClock_(monotonicOr(stores_.monotonic)),
      inboundClock_(monotonicOr(stores_.monotonic)),
      cancelsDone_(readySyncFuture()),
      inboundChain_(std::make_unique<SerialChain>()),
      sentWritesLoaded_(readySyncFuture()),
      sentWritesSaved_(readySyncFuture()) {}

SyncEngine::~SyncEngine() {
  // Cancelled before stop(), so that no sign-in event can start the engine again during
  // destruction.
  authSub_.cancel();
  stop();
  // The steps still in flight see the generation gone with the engine.
  generation_.reset();
}

// release() empties the slot at once, so a new timer can be put into it while the fired one still
// waits to be destroyed.
void SyncEngine::retireFired(std::unique_ptr<OneShotTimer>& slot) {
  // A timer is not destroyed inside its own firing: it goes after this event.
  std::shared_ptr<OneShotTimer> fired(slot.release());
  detail::postToLoop(this, [fired] {});
}

// Pairs the weakly held counter with its present value: a step begun at 3 no longer holds once
// stop() has raised the counter to 4.
SyncEngine::Generation SyncEngine::generation() const { return Generation(generation_, *generation_); }

QString SyncEngine::storeName() const { return stores_.remote->storeName(); }

void SyncEngine::bindAuth(std::shared_ptr<AuthService> auth, std::function<bool()> hold) {
  authSub_.cancel();
  auth_ = std::move(auth);
  if (!auth_) return;
  authSub_ = auth_->authStateChanges().listen(
      [this, hold = std::move(hold)](const std::optional<AuthUser>& user) { onAuthEvent(user.has_value(), hold); },
      [this](std::exception_ptr error) {
        debugLog(QStringLiteral("Sync auth listener failed (%1): %2").arg(config_.bandId, describeException(error)));
      });
}

void SyncEngine::onAuthEvent(bool signedIn, const std::function<bool()>& hold) {
  if (!signedIn) {
    stop();
    return;
  }
  if (hold && hold()) return;
  if (!started_) {
    // On a running engine a repeated sign-in event retries only after a recorded failure;
    // otherwise the present listen is left alone.
    start();
  } else if (lastRemoteError_ || !pushFailures_.isEmpty()) {
    syncNow();
  }
}

void SyncEngine::start() {
  if (isExitInFlight()) {
    exitLog(QStringLiteral("sync start abandoned"));
    return;
  }
  if (started_) return;
  started_ = true;
  sentWritesLoaded_ = shareTask(loadSentWrites());
  // Queued on the inbound chain before the remote listen opens, so that the applies put on that
  // chain come after the ledger load.
  runDetached(this, QStringLiteral("Sent-writes ledger load"),
              inboundChain_->run<void>([loaded = sentWritesLoaded_] { return awaitSentWritesLoad(loaded); }));
  dirtySub_ =
      stores_.store->watchDirtyCount(config_.bandId)
          .listen(
              [this](const qint64& count) { onDirtyCount(count); },
              [this](std::exception_ptr error) {
                debugLog(
                    QStringLiteral("Sync dirty count failed (%1): %2").arg(config_.bandId, describeException(error)));
              });
  listenRemote();
}

void SyncEngine::onDirtyCount(qint64 count) {
  if (!started_) return;
  pendingCount_ = count;
  gatePull(count);
  // Recorded push failures ask for a sweep even when the count is 0.
  if (count >= 1 || !pushFailures_.isEmpty()) scheduleSweep();
}

void SyncEngine::listenRemote() {
  resetInbound();
  inboundClock_.start();
  awaitingSnapshot_ = true;
  awaitingOnline_ = true;
  remoteSub_.cancel();
  // Each listen has its own number, so that late events of a replaced
  // listen are dropped.
  const quint64 listen = ++remoteListen_;
  remoteSub_ = stores_.remote->watchAll(config_.bandId)
                   .listen(
                       [this, listen](const QList<ValueMap>& batch) {
                         if (listen == remoteListen_ && started_) enqueueRemoteBatch(batch);
                       },
                       [this, listen](std::exception_ptr error) { onRemoteError(error, listen); });
  listenConnectivity();
}

void SyncEngine::onRemoteError(std::exception_ptr error, quint64 listen) {
  // The subscription is cancelled further down, so the activity check also drops a second error
  // from the same listen.
  if (!started_ || listen != remoteListen_ || !remoteSub_.isActive()) return;
  // Kept besides being reported, so that a later reportSettled shows the error again instead of a
  // healthy state.
  lastRemoteError_ = error;
  reportError(error);
  remoteSub_.cancel();
  if (isRejectedSyncError(error) && config_.onBandDenied) {
    runDetached(this, QStringLiteral("Band erasure check"), config_.onBandDenied());
  }
  scheduleResubscribe();
}

void SyncEngine::scheduleResubscribe() {
  // An armed timer is left as it is, so a run of errors cannot keep putting off the next listen.
  if (!started_ || pullPaused_ || resubscribeTimer_) return;
  resubscribeTimer_ = timers_.start(kSyncResubscribeDelay, [this] {
    retireFired(resubscribeTimer_);
    if (started_) listenRemote();
  });
}

void SyncEngine::schedulePullRecovery() {
  if (!started_ || pullPaused_ || resubscribeTimer_) return;
  // The guard above matches the one in scheduleResubscribe, so each counted attempt does arm a
  // timer. After five attempts this does nothing until the count is cleared, as stop() does.
  if (pullRecoveryAttempts_ >= kPullRecoveryLimit) return;
  ++pullRecoveryAttempts_;
  scheduleResubscribe();
}

void SyncEngine::syncNow() {
  if (!started_) return;
  heldWrites_.clear();
  forgiveSolo();
  runDetached(this, QStringLiteral("Sync now of ") + config_.bandId, restampThenSweep(generation()));
  // The timer goes before the new listen opens; left armed, it would fire within 30 s and replace
  // that listen with another.
  resubscribeTimer_.reset();
  endPause();
  listenRemote();
}

void SyncEngine::stop() {
  if (!started_) return;
  started_ = false;
  // Raised before the teardown below, so that a step of the old generation finds itself outdated
  // whenever it resumes.
  ++*generation_;
  // Stream cancellation runs its teardown synchronously, so the three are
  // done cancelling when these calls return.
  dirtySub_.cancel();
  remoteSub_.cancel();
  connectivitySub_.cancel();
  cancelsDone_ = readySyncFuture();
  offline_.reset();
  retryTimer_.reset();
  resubscribeTimer_.reset();
  cacheOnlyGraceTimer_.reset();
  pullPaused_ = false;
  inboundPause_ = false;
  resetInbound();
  pullPauseTimer_.reset();
  pauseClock_.stop();
  pauseClock_.reset();
  pendingCount_ = 0;
  knownRemoteIds_.clear();
  awaitingSnapshot_ = false;
  awaitingOnline_ = false;
  inFlight_.clear();
  groupsInFlight_ = 0;
  groupRowsInFlight_ = 0;
  // A new chain, so that a later start does not queue behind work of the old generation.
  inboundChain_ = std::make_unique<SerialChain>();
  quarantined_ = {};
  pushFailures_ = {};
  rejectedIds_.clear();
  heldWrites_.clear();
  soloIds_.clear();
  lastRemoteError_ = nullptr;
  pullRecoveryAttempts_ = 0;
  // Goes to the status directly, because reportError and reportSettled are silent once `started_`
  // is false.
  stores_.status->reportStopped(this);
}

void SyncEngine::dispose() {
  stop();
  authSub_.cancel();
  auth_.reset();
}

void SyncEngine::reportError(std::exception_ptr error) {
  if (!started_) return;
  debugLog(QStringLiteral("Sync error (%1): %2").arg(config_.bandId, describeException(error)));
  stores_.status->reportError(friendlySyncError(error), this);
}

void SyncEngine::reportSettled(bool completed) {
  if (!started_) return;
  std::exception_ptr error;
  // The first match decides: a quarantined record, then a failed push, then the listen error, and
  // only without these the pause or success. A failed push during a pause is therefore shown as an
  // error, not as syncing.
  if (!quarantined_.isEmpty()) {
    error = quarantined_.begin()->second;
  } else if (!pushFailures_.isEmpty()) {
    error = pushFailures_.begin()->second;
  } else {
    error = lastRemoteError_;
  }
  if (error) {
    stores_.status->reportError(friendlySyncError(error), this);
  } else if (pullPaused_) {
    stores_.status->reportSyncing(this);
  } else if (completed) {
    stores_.status->reportSynced(this);
  } else {
    stores_.status->reportHealthy(this);
  }
}

}  // namespace qv
