// The scheduling half of the push: a sweep finds the band's pending rows,
// prunes what no longer concerns a pending row, re-checks held rows for
// edits, and starts pushes within the limits of legs and groups in flight.
// The 30 s retry, the re-stamp of rejected rows and the solo set are the
// ways a failed row comes back.

#include "core/background_task.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "sync/sync_engine.h"
#include "sync/sync_status_controller.h"

#include <algorithm>

namespace qv {

// A stores_.sweep function replaces the sweep entirely. Otherwise one sweep runs at a time: calls
// made while it runs only set sweepAgain_, so five of them lead to a single further sweep.
void SyncEngine::scheduleSweep() {
  if (stores_.sweep) {
    stores_.sweep();
    return;
  }
  if (sweeping_) {
    sweepAgain_ = true;
    return;
  }
  runDetached(this, QStringLiteral("Sync sweep of ") + config_.bandId, sweepDirty());
}

QCoro::Task<> SyncEngine::sweepDirty() {
  // QCoro tasks run eagerly up to their first suspension, so this is set before scheduleSweep()
  // returns and a second call cannot start a parallel sweep.
  sweeping_ = true;
  const Generation current = generation();
  const StillThere there(this);
  const QString bandId = config_.bandId;
  try {
    co_await sweepSteps(current);
  } catch (...) {
    // Nothing above the sweep would see this; the next trigger sweeps again.
    debugLog(QStringLiteral("Sync sweep failed (%1): %2").arg(bandId, describeException(std::current_exception())));
  }
  // The engine may have gone during the await, so no member may be touched before this test. The
  // catch block logs from the local bandId for the same reason.
  if (!there) co_return;
  sweeping_ = false;
  if (sweepAgain_ && started_) {
    sweepAgain_ = false;
    scheduleSweep();
  }
}

QCoro::Task<> SyncEngine::sweepSteps(Generation current) {
  const QStringList dirty = co_await stores_.store->dirtyIds(config_.bandId);
  if (!current.holds()) co_return;
  const QSet<QString> dirtySet(dirty.begin(), dirty.end());
  // Noted before pruning, so that a sweep which finds nothing pending can tell that failures were
  // just cleared and has the status settled.
  const bool hadFailures = !pushFailures_.isEmpty();
  for (const QString& id : pushFailures_.keys()) {
    if (!dirtySet.contains(id)) pushFailures_.remove(id);
  }
  heldWrites_.removeIf([&](const auto& entry) { return !dirtySet.contains(entry.key()); });
  rejectedIds_.removeIf([&](const QString& id) { return !dirtySet.contains(id); });
  soloIds_.removeIf([&](const QString& id) { return !dirtySet.contains(id); });
  pruneSentWrites(dirtySet);
  if (dirty.isEmpty()) {
    if (hadFailures && pushFailures_.isEmpty()) reportSettled(false);
    co_return;
  }
  const bool anyInFlight =
      std::any_of(dirty.begin(), dirty.end(), [&](const QString& id) { return inFlight_.contains(id); });
  if (anyInFlight) resweep_ = true;

  QStringList candidates;
  for (const QString& id : dirty) {
    const auto held = heldWrites_.constFind(id);
    // An entry without a value has nothing to compare with, so an edit cannot release it here; the
    // row waits until its entry is removed, as retryPushes() does.
    if (held != heldWrites_.constEnd() && held->has_value() && !inFlight_.contains(id)) candidates << id;
  }
  QSet<QString> changed;
  if (!candidates.isEmpty()) {
    // Candidates beyond the cap count as unedited in this sweep and stay held.
    const QList<SyncRow> rows =
        co_await stores_.store->statesOf(candidates.first(std::min(candidates.size(), kSyncHeldRecheck)));
    if (!current.holds()) co_return;
    for (const SyncRow& row : rows) {
      // Looked up again because heldWrites_ may have changed during the await.
      const auto held = heldWrites_.constFind(row.id);
      if (!row.pendingSync || held == heldWrites_.constEnd() || !held->has_value()) continue;
      if (Value(row.fields) != Value(**held)) changed.insert(row.id);
    }
  }

  QStringList pushable;
  for (const QString& id : dirty) {
    if (inFlight_.contains(id)) continue;
    if (!heldWrites_.contains(id) || changed.contains(id)) pushable << id;
  }
  if (pushable.isEmpty()) {
    if (anyInFlight) stores_.status->reportSyncing(this);
    co_return;
  }
  stores_.status->reportSyncing(this);
  // With so few rows each goes alone, whether or not it is in soloIds_.
  if (pushable.size() < kSyncSoloBelow) {
    startSingles(pushable, current);
    co_return;
  }
  QStringList solo;
  QStringList grouped;
  for (const QString& id : pushable) (soloIds_.contains(id) ? solo : grouped) << id;
  qsizetype next = 0;
  while (next < grouped.size()) {
    if (groupsInFlight_ >= kSyncGroupsInFlight || legsInFlight() >= kSyncLegsInFlight) {
      resweep_ = true;
      break;
    }
    const qsizetype remaining = grouped.size() - next;
    // The last group may exceed the usual size, which avoids a small leftover group. If the size
    // were 20 and the bound 30, 45 rows would go as 20 and then 25.
    const qsizetype take = remaining >= kSyncWholeRestBelow ? kSyncGroupSize : remaining;
    startPush(grouped.mid(next, take), current);
    next += take;
  }
  // Solo rows come last and get only the legs the groups left free.
  startSingles(solo, current);
}

void SyncEngine::startSingles(const QStringList& ids, Generation current) {
  for (const QString& id : ids) {
    if (legsInFlight() >= kSyncLegsInFlight) {
      resweep_ = true;
      return;
    }
    startPush({id}, current);
  }
}

int SyncEngine::legsInFlight() const {
  // A group is one leg however many rows it has. With 7 rows in flight, 5 of them in 2 groups,
  // this gives 7 - 5 + 2 = 4 legs.
  return static_cast<int>(inFlight_.size()) - groupRowsInFlight_ + groupsInFlight_;
}

void SyncEngine::startPush(const QStringList& ids, Generation current) {
  // Rows and counters are entered before the push runs, so the caller's next limit test already
  // sees them. The end of a push must take back exactly the same amounts, or legsInFlight()
  // drifts.
  for (const QString& id : ids) inFlight_.insert(id);
  if (ids.size() > 1) {
    ++groupsInFlight_;
    groupRowsInFlight_ += static_cast<int>(ids.size());
  }
  runDetached(this, QStringLiteral("Sync push of ") + config_.bandId, pushGroup(ids, current));
}

void SyncEngine::scheduleRetry() {
  // A call while the timer is armed neither adds a retry nor postpones the one waiting.
  if (!started_ || retryTimer_) return;
  retryTimer_ = timers_.start(kSyncRetryDelay, [this] {
    retireFired(retryTimer_);
    if (!started_) return;
    runDetached(this, QStringLiteral("Sync push retry of ") + config_.bandId, retryPushes(generation()));
  });
}

QCoro::Task<> SyncEngine::retryPushes(Generation current) {
  // Restamping comes first so that the sweep started below reads the new stamps. Clearing
  // heldWrites_ then frees unedited rows too, which restampThenSweep() leaves held.
  co_await restampRejected(current);
  if (!current.holds()) co_return;
  heldWrites_.clear();
  forgiveSolo();
  scheduleSweep();
}

QCoro::Task<> SyncEngine::restampThenSweep(Generation current) {
  co_await restampRejected(current);
  if (current.holds()) scheduleSweep();
}

void SyncEngine::forgiveSolo() {
  // Rows that still have a recorded failure keep going alone.
  soloIds_.removeIf([this](const QString& id) { return !pushFailures_.contains(id); });
}

QCoro::Task<> SyncEngine::restampRejected(Generation current) {
  if (rejectedIds_.isEmpty()) co_return;
  // Cut to whole seconds: 12:00:05.740 is stamped as 12:00:05.000.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(appClock().nowUtc().toSecsSinceEpoch(), Qt::UTC);
  // A copy, since rejectedIds_ may change while a restamp is awaited.
  const QStringList ids(rejectedIds_.begin(), rejectedIds_.end());
  const SyncRowStore& store = *stores_.store;
  const QString bandId = config_.bandId;
  for (const QString& id : ids) {
    if (!current.holds()) co_return;
    try {
      co_await store.restampDirty(id, now);
    } catch (...) {
      // One row's failure does not stop the others. Only locals are used here, as the engine may
      // be gone after the await.
      debugLog(QStringLiteral("Sync could not restamp %1/%2 for retry: %3")
                   .arg(bandId, id, describeException(std::current_exception())));
    }
  }
}

}  // namespace qv
