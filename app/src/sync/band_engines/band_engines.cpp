/*
 * Runs a band's three sync engines as one unit and reacts to two event sources, sign-in and the
 * shared sync status. Auth events set uid_, which the role mirror and the member stamp use; status
 * changes mark or clear the failed band and, on a completed sync, lead through onSyncCompleted to
 * stampIfHealthy. A stamp goes out at once or through a single deferred timer. stampGeneration_
 * and the timer are changed together when a pending stamp is dropped, so a late firing can tell
 * that it is void.
 */
#include "sync/band_engines/band_engines.h"

#include "auth/auth_service.h"
#include "band/band_id_sets.h"
#include "band/own_role_mirror.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "core/log.h"
#include "repositories/note_sync_store.h"
#include "repositories/setlist_sync_store.h"
#include "repositories/settings_repository.h"
#include "repositories/song_sync_store.h"
#include "sync/band_engines/band_collections.h"
#include "sync/band_engines/band_song_conflict.h"
#include "sync/sync_engine.h"
#include "sync/sync_status_controller.h"

#include <qcoro/qcorofuture.h>

namespace qv {
namespace {

// Runs detached, so the coroutine owns its arguments by value and the shared pointer keeps the
// store alive until the call ends. Errors are logged and go no further: a missed stamp does not
// affect the sync.
QCoro::Task<> markSynced(std::shared_ptr<RemoteMemberStore> members, QString bandId, QString uid) {
  try {
    QCoro::Task<> marking = members->markSynced(bandId, uid);
    co_await std::move(marking);
  } catch (...) {
    debugLog(QStringLiteral("markSynced failed (") + bandId + QStringLiteral("): ") +
             describeException(std::current_exception()));
  }
}

// Waits for the futures one after another; each has its own try, so one that fails does not end
// the wait for the rest.
QCoro::Task<> awaitCancels(QList<QFuture<void>> cancels) {
  for (const QFuture<void>& cancel : cancels) {
    try {
      co_await cancel;
    } catch (...) {
      // A failed cancellation is still over.
    }
  }
}

std::unique_ptr<SyncEngine> makeEngine(const BandSyncEngineInputs& inputs, BandCollection collection,
                                       std::shared_ptr<RemoteEntityStore> remote, std::unique_ptr<SyncRowStore> rows) {
  SyncEngineConfig config = bandCollectionConfig(collection, inputs.bandId);
  config.onBandDenied = inputs.reconcileErasureAfterDenial;
  config.onBandFate = inputs.reconcileBandFateBeforeRemovals;
  // Songs are the one collection that gets a conflict hook here. The context is captured by value
  // because the engine calls the hook after this function has returned, and its timers fall back
  // to the system ones, since the hook dereferences that pointer.
  if (collection == BandCollection::songs) {
    BandSongConflictContext context{.bandId = inputs.bandId,
                                    .memberships = inputs.memberships,
                                    .songStore = inputs.songStore,
                                    .songs = inputs.songs,
                                    .timers = inputs.timers ? inputs.timers : &systemTimers()};
    config.onConflict = [context](QString id, ValueMap local, QSet<QString> lost) {
      return preserveBandSongConflict(context, std::move(id), std::move(local), std::move(lost));
    };
  }
  // The repositories outlive the engines; the pointer owns nothing.
  std::shared_ptr<const SettingsRepository> settings(std::shared_ptr<void>(), inputs.settings);
  return std::make_unique<SyncEngine>(std::move(config), SyncEngineStores{.remote = std::move(remote),
                                                                          .store = std::move(rows),
                                                                          .settings = std::move(settings),
                                                                          .status = inputs.syncStatus,
                                                                          .timers = inputs.timers,
                                                                          .monotonic = inputs.monotonic,
                                                                          .sweep = {},
                                                                          .push = {},
                                                                          .writeIds = {}});
}

}  // namespace

// inputs_ is declared first in the class, so it is filled before the members that are built from
// it. The engines are created here but not started. The role mirror receives the address of the
// timers_ reference, which is the address of the timers object itself.
BandEngines::BandEngines(BandSyncEngineInputs inputs)
    : inputs_(std::move(inputs)),
      bandId_(inputs_.bandId),
      timers_(inputs_.timers ? *inputs_.timers : systemTimers()),
      songs_(makeEngine(inputs_, BandCollection::songs, inputs_.songStore, syncRowsOf(*inputs_.songSync))),
      setlists_(makeEngine(inputs_, BandCollection::setlists, inputs_.setlistStore, syncRowsOf(*inputs_.setlistSync))),
      notes_(makeEngine(inputs_, BandCollection::notes, inputs_.noteStore, syncRowsOf(*inputs_.noteSync))),
      roleMirror_(
          std::make_unique<OwnRoleMirror>(inputs_.memberStore, *inputs_.memberships, kOwnRoleRetryDelay, &timers_)) {}

// Runs dispose even when the owner has already called it, so each step added to dispose has to
// bear a second run.
BandEngines::~BandEngines() { dispose(); }

const SyncEngine& BandEngines::engine(BandCollection collection) const {
  switch (collection) {
    case BandCollection::songs: return *songs_;
    case BandCollection::setlists: return *setlists_;
    case BandCollection::notes: return *notes_;
  }
  return *songs_;
}

std::chrono::milliseconds BandEngines::monotonicNow() const {
  return inputs_.monotonic ? inputs_.monotonic() : std::chrono::milliseconds(millisecondsSinceProcessStart());
}

void BandEngines::startEngines() {
  songs_->start();
  setlists_->start();
  notes_->start();
}

void BandEngines::stopEngines() {
  songs_->stop();
  setlists_->stop();
  notes_->stop();
}

void BandEngines::bindAuth(std::shared_ptr<AuthService> auth, std::function<bool()> hold) {
  if (isExitInFlight()) return;
  // Kept for onAuthState, which asks it again before restarting the engines on an account switch.
  hold_ = hold;
  songs_->bindAuth(auth, hold);
  setlists_->bindAuth(auth, hold);
  notes_->bindAuth(auth, hold);
  // Drops the subscription of an earlier bindAuth, so that a second call does not handle each
  // event twice. With a null auth no new one follows.
  authSub_.cancel();
  if (auth) {
    authSub_ = auth->authStateChanges().listen(
        [this](const std::optional<AuthUser>& user) {
          onAuthState(user ? std::optional<QString>(user->uid) : std::nullopt);
        },
        [this](std::exception_ptr error) {
          debugLog(QStringLiteral("Band sync auth listener failed (") + bandId_ + QStringLiteral("): ") +
                   describeException(error));
        });
  }
  // The baseline for onStatusChanged: a sync time already present at binding does not count as a
  // new sync.
  lastSeenSyncedAt_ = inputs_.syncStatus->lastSyncedAt();
  QObject::disconnect(statusListener_);
  statusListener_ =
      connect(inputs_.syncStatus.get(), &SyncStatusController::changed, this, [this] { onStatusChanged(); });
}

void BandEngines::start() {
  if (isExitInFlight()) return;
  startEngines();
  // uid_ is whatever the last auth event left, none before the first one.
  roleMirror_->bind(bandId_, uid_);
}

// Leaves uid_ and the auth subscription alone, so a later start binds the mirror to the same
// account again. The stamp spacing is forgotten too.
void BandEngines::stop() {
  stopEngines();
  cancelArmedStamp();
  roleMirror_->bind(std::nullopt, std::nullopt);
}

QCoro::Task<> BandEngines::stopAndAwaitCancels() {
  // Comes first, so that the futures collected below are those the engines hold once they have
  // been stopped. This function is no coroutine itself: the stop happens during the call, not when
  // the task is awaited.
  stop();
  // The last ledger saves too: at exit the repositories close right after.
  return awaitCancels({songs_->cancelsDone(), setlists_->cancelsDone(), notes_->cancelsDone(), songs_->lastLedgerSave(),
                       setlists_->lastLedgerSave(), notes_->lastLedgerSave()});
}

void BandEngines::syncNow() {
  songs_->syncNow();
  setlists_->syncNow();
  notes_->syncNow();
}

void BandEngines::restartOwnRoleMirror() {
  if (isExitInFlight() || !uid_) return;
  roleMirror_->rebind(bandId_, uid_);
}

void BandEngines::dispose() {
  songs_->dispose();
  setlists_->dispose();
  notes_->dispose();
  authSub_.cancel();
  QObject::disconnect(statusListener_);
  // Voids a deferred stamp whose callback could still arrive after the timer is gone.
  ++stampGeneration_;
  stampTimer_.reset();
  roleMirror_->dispose();
}

// Compares the new uid with uid_, so uid_ may change only after the tests that need the old
// account. From none to A only the idle flag and the mirror change; A again just binds the mirror;
// A to none also clears the failed bands and drops the stamp; A to B does all of this and stops
// and restarts the engines.
void BandEngines::onAuthState(const std::optional<QString>& uid) {
  if (isExitInFlight()) return;
  const bool changed = uid != uid_;
  if (changed) firstIdleSeen_ = false;
  // Another account signed in without a sign-out between.
  const bool switched = changed && uid_ && uid;
  if (switched) stopEngines();
  // A first sign-in has no old account, so it clears nothing.
  if (changed && uid_ && inputs_.syncFailedBands) {
    runDetached(this, QStringLiteral("Failed bands clearing"), inputs_.syncFailedBands->clearAll());
  }
  uid_ = uid;
  roleMirror_->bind(bandId_, uid_);
  if (!uid || switched) cancelArmedStamp();
  // Under the new account the engines start afresh.
  if (switched && !(hold_ && hold_())) startEngines();
}

void BandEngines::onStatusChanged() {
  const SyncStatusController& status = *inputs_.syncStatus;
  SyncFailedBandsController* failed = inputs_.syncFailedBands.get();
  if (status.phase() == SyncPhase::error && failed) {
    runDetached(this, QStringLiteral("Failed band mark"), failed->markFailed(bandId_));
  }
  const std::optional<QDateTime>& syncedAt = status.lastSyncedAt();
  // Any time other than the last seen one counts, an earlier one included.
  const bool newSync = syncedAt && syncedAt != lastSeenSyncedAt_;
  if (newSync) lastSeenSyncedAt_ = syncedAt;
  // The phase alone is not enough: it could be idle before all three engines have reported.
  bool allIdle = status.phase() == SyncPhase::idle && status.hasReported(songs_.get()) &&
                 status.hasReported(setlists_.get()) && status.hasReported(notes_.get());
  // Uses allIdle before it is narrowed below, so each all-idle change clears the failed mark,
  // while only the first can count as a completion.
  if ((newSync || allIdle) && failed) {
    runDetached(this, QStringLiteral("Failed band clearing"), failed->clearFailed(bandId_));
  }
  // Only the first all-idle state after a sign-in counts as a completion.
  if (firstIdleSeen_) {
    allIdle = false;
  } else if (allIdle) {
    firstIdleSeen_ = true;
  }
  if (newSync || allIdle) onSyncCompleted();
}

// Spaces the stamps. With the last at 100 s, a completion at 250 s arms a timer for the remaining
// 150 s, one at 300 s finds it armed and returns, and the timer stamps at 400 s.
void BandEngines::onSyncCompleted() {
  const std::chrono::milliseconds now = monotonicNow();
  if (!lastStampMonotonic_ || now - *lastStampMonotonic_ >= kMemberStampInterval) {
    // The spacing counts from here, whether or not stampIfHealthy then goes on to stamp.
    lastStampMonotonic_ = now;
    lastStampAt_ = appClock().nowUtc();
    stampIfHealthy();
    return;
  }
  if (stampTimer_) return;
  const std::chrono::milliseconds rest = kMemberStampInterval - (now - *lastStampMonotonic_);
  debugLog(QStringLiteral("sync: member stamp of %1 deferred by %2 s, the last at %3")
               .arg(bandId_)
               .arg(rest.count() / 1000.0, 0, 'f', 3)
               .arg(lastStampAt_ ? lastStampAt_->toString(Qt::ISODateWithMs) : QStringLiteral("-")));
  // Copied into the callback, so that a cancel in between, which raises the member, shows as a
  // difference when the timer fires.
  const quint64 generation = stampGeneration_;
  stampTimer_ = timers_.start(rest, [this, generation] {
    // Not destroyed inside its own firing: it goes after this event.
    std::shared_ptr<OneShotTimer> fired(stampTimer_.release());
    detail::postToLoop(this, [fired] {});
    if (generation != stampGeneration_) return;
    // Read afresh, since the timer may fire later than asked; the next interval runs from the
    // actual firing.
    lastStampMonotonic_ = monotonicNow();
    lastStampAt_ = appClock().nowUtc();
    stampIfHealthy();
  });
}

void BandEngines::stampIfHealthy() {
  const SyncPhase phase = inputs_.syncStatus->phase();
  // Tested when the stamp is due rather than when it was armed: by then the sync may have failed
  // or gone offline, or the user signed out.
  if (phase == SyncPhase::error || phase == SyncPhase::offline || phase == SyncPhase::paused || !uid_) return;
  runDetached(QStringLiteral("Member stamp"), markSynced(inputs_.memberStore, bandId_, *uid_));
}

// Clears the last stamp time as well as the timer, so the next completion stamps at once and a new
// account does not wait out the spacing of the previous one.
void BandEngines::cancelArmedStamp() {
  ++stampGeneration_;
  stampTimer_.reset();
  lastStampMonotonic_.reset();
  lastStampAt_.reset();
}

std::unique_ptr<BandSyncEngines> forBand(BandSyncEngineInputs inputs) {
  return std::make_unique<BandEngines>(std::move(inputs));
}

}  // namespace qv
