// Band fate: whether a cloud band was erased (its content purged here) or
// deleted by its manager (kept, unsynced), asked of the remote erasure
// store with a 300 s memo per band.
#include "auth/await_cancelable.h"
#include "band/band_manager_service.h"
#include "band/band_manager_steps.h"
#include "core/background_task.h"
#include "core/shared_result.h"
#include "repositories/band_repository.h"
#include "sync/remote/remote_entity_store.h"

#include <qcoro/qcorofuture.h>

namespace qv {

// True means the band is gone, either erased or deleted by its manager. Local markers are
// consulted first, then the memo, then the store; `force` skips only the memo. Errors from the
// store reach the caller.
QCoro::Task<bool> DeviceBandManager::reconcileBandFate(QString bandId, bool bootstrapSweep, bool force) {
  if (!in_.erasureStore) co_return false;
  if (in_.erasedBands->contains(bandId)) {
    // Erasure takes two stages. The run that discovers it empties the band and keeps the row; a
    // marker this run did not set means the row itself goes now.
    if (!erasedThisRun_.contains(bandId)) {
      QCoro::Task<> removing = removeErasedBand(bandId);
      co_await std::move(removing);
    }
    co_return true;
  }
  const QDateTime at = now();
  if (!force) {
    const auto last = lastFateProbeAt_.constFind(bandId);
    // Within the memo the deleted marker answers without a request. With 300 s, a probe 299 s old
    // is reused and one 300 s old is asked again.
    if (last != lastFateProbeAt_.constEnd() && last->secsTo(at) < kBandFateMemoSeconds) {
      const bool deleted = in_.deletedBands->contains(bandId);
      co_return deleted;
    }
  }
  // Noted before the first wait, so an unforced call arriving meanwhile uses the memo instead of
  // asking again.
  lastFateProbeAt_.insert(bandId, at);
  // Remembers whether the sweep made the last probe; runDenialProbe then forces a new one past the
  // memo.
  if (bootstrapSweep) {
    sweepProbedBands_.insert(bandId);
  } else {
    sweepProbedBands_.remove(bandId);
  }
  bool erased = false;
  bool deleted = false;
  try {
    // Each question is asked only when the one before said no. Without a signed-in user the
    // receipt is skipped and the other two still decide.
    if (const std::optional<QString> uid = currentUid()) {
      QCoro::Task<bool> asking = in_.erasureStore->hasErasureReceipt(bandId, *uid);
      erased = co_await std::move(asking);
    }
    if (!erased) {
      QCoro::Task<bool> asking = in_.erasureStore->isBandErased(bandId);
      erased = co_await std::move(asking);
    }
    if (!erased) {
      QCoro::Task<bool> asking = in_.erasureStore->isBandDeleted(bandId);
      deleted = co_await std::move(asking);
    }
  } catch (...) {
    // A failed probe must not count as an answer, so its memo is dropped and the next call asks
    // again.
    lastFateProbeAt_.remove(bandId);
    sweepProbedBands_.remove(bandId);
    throw;
  }
  if (!erased) {
    if (deleted) {
      QCoro::Task<> marking = markDeletedByManager(bandId);
      co_await std::move(marking);
    }
    co_return deleted;
  }
  logBandFate(bandId + QStringLiteral(" erased upstream - purging local content"));
  stopBand(bandId);
  QCoro::Task<> purging = in_.repositories->purgeBandContentLocally(bandId);
  co_await std::move(purging);
  QCoro::Task<> marking = markUnsynced(bandId);
  co_await std::move(marking);
  carryOverFailures_->flag(bandId);
  // Must precede markErased: a call that saw the marker without this entry would take it for an
  // earlier run's and remove the whole band.
  erasedThisRun_.insert(bandId);
  QCoro::Task<> markingErased = in_.erasedBands->markErased(bandId);
  co_await std::move(markingErased);
  QCoro::Task<> clearing = in_.deletedBands->clearDeleted(bandId);
  co_await std::move(clearing);
  co_return true;
}

// Stops the band each time, but marks it only once. The deleted marker is written last, so if
// markUnsynced fails, a later probe that finds the band deleted repeats both steps.
QCoro::Task<> DeviceBandManager::markDeletedByManager(QString bandId) {
  stopBand(bandId);
  if (in_.deletedBands->contains(bandId)) co_return;
  logBandFate(bandId + QStringLiteral(" deleted by its manager - keeping the local copy"));
  QCoro::Task<> marking = markUnsynced(bandId);
  co_await std::move(marking);
  QCoro::Task<> markingDeleted = in_.deletedBands->markDeleted(bandId);
  co_await std::move(markingDeleted);
}

QCoro::Task<> DeviceBandManager::removeErasedBand(QString bandId) {
  // The row and the active test are needed further down and must be read before the purge deletes
  // the band.
  QCoro::Task<std::optional<Band>> looking = in_.repositories->bands().getById(bandId);
  const std::optional<Band> band = co_await std::move(looking);
  bool wasActive = false;
  if (band) {
    QCoro::Task<bool> testing = isActiveBand(*band);
    wasActive = co_await std::move(testing);
  }
  stopBand(bandId);
  QCoro::Task<> purging = in_.repositories->purgeBandLocally(bandId);
  co_await std::move(purging);
  if (band) dropLogoFiles(*band);
  carryOverFailures_->unflag(bandId);
  QCoro::Task<> dropping = dropUnsyncedMark(bandId);
  co_await std::move(dropping);
  // The erased marker goes only after the purge succeeded. If the purge throws, the marker stays
  // and a later probe tries the removal again.
  QCoro::Task<> clearingErased = in_.erasedBands->clearErased(bandId);
  co_await std::move(clearingErased);
  QCoro::Task<> clearingDeleted = in_.deletedBands->clearDeleted(bandId);
  co_await std::move(clearingDeleted);
  lastFateProbeAt_.remove(bandId);
  sweepProbedBands_.remove(bandId);
  logBandFate(bandId + QStringLiteral(" removed from this device"));
  if (wasActive) {
    QCoro::Task<> promoting = promoteActiveBandAfterRemoval();
    co_await std::move(promoting);
  }
}

void DeviceBandManager::dropLogoFiles(const Band& band) {
  // Nothing to delete without a positive revision. A published revision 3 with a pending removal
  // (-1) passes; no published revision with -1 returns here.
  if (band.logoRev.value_or(0) <= 0 && band.localLogoRev <= 0) return;
  if (!in_.logoFiles.removeAllBandFiles) return;
  // Not waited for, so the band's removal does not depend on the files being deleted.
  runDetached(QStringLiteral("Band logo files removal"), in_.logoFiles.removeAllBandFiles(band.id));
}

QCoro::Task<> DeviceBandManager::clearOrphanedErasureMarkers() {
  // A copy, since removeErasedBand clears markers while this loop runs.
  const BandIdSet erased = in_.erasedBands->value();
  for (const QString& bandId : erased) {
    QCoro::Task<std::optional<Band>> looking = in_.repositories->bands().getById(bandId);
    const std::optional<Band> band = co_await std::move(looking);
    if (band) continue;
    logBandFate(bandId + QStringLiteral(" marker outlived its band row - clearing"));
    QCoro::Task<> removing = removeErasedBand(bandId);
    co_await std::move(removing);
  }
}

// Never fails: an error is logged and ends the sweep, leaving the remaining bands and the orphaned
// markers for a later one. The probes are unforced, so recently asked bands cost no request.
QCoro::Task<> DeviceBandManager::reconcileErasures() {
  // Without a store nothing is asked and nothing changes.
  if (!in_.erasureStore) co_return;
  try {
    QCoro::Task<QList<Band>> reading = localBands();
    const QList<Band> bands = co_await std::move(reading);
    for (const Band& band : bands) {
      if (!isServerBacked(band)) continue;
      QCoro::Task<bool> probing = reconcileBandFate(band.id, true, false);
      co_await std::move(probing);
    }
    QCoro::Task<> clearing = clearOrphanedErasureMarkers();
    co_await std::move(clearing);
  } catch (...) {
    logBandFate(QStringLiteral("sweep failed: ") + errorTextOf(std::current_exception()));
  }
}

// A failed probe gives false, the same as a band that still exists.
QCoro::Task<bool> DeviceBandManager::runRemovalProbe(QString bandId) {
  try {
    QCoro::Task<bool> probing = reconcileBandFate(bandId, false, true);
    const bool gone = co_await std::move(probing);
    co_return gone;
  } catch (...) {
    logBandFate(bandId + QStringLiteral(" removal-batch probe failed: ") + errorTextOf(std::current_exception()));
    co_return false;
  }
}

// Callers asking about the same band at once share one forced probe and its answer.
QCoro::Task<bool> DeviceBandManager::reconcileBandFateBeforeRemovals(QString bandId) {
  if (!in_.erasureStore) co_return false;
  QFuture<bool> probe;
  if (const auto running = removalProbes_.constFind(bandId); running != removalProbes_.constEnd()) {
    probe = *running;
  } else {
    probe = shareTask(runRemovalProbe(bandId));
    removalProbes_.insert(bandId, probe);
  }
  const bool gone = co_await probe;
  // The first waiter to resume removes the finished probe. A later waiter may find a newer one
  // under the same band, which must stay while it runs.
  if (const auto held = removalProbes_.constFind(bandId); held != removalProbes_.constEnd() && held->isFinished()) {
    removalProbes_.remove(bandId);
  }
  co_return gone;
}

QCoro::Task<> DeviceBandManager::runDenialProbe(QString bandId) {
  try {
    const int n = denialProbeCounts_.value(bandId, 0);
    // Denials may force a limited number of probes per band. Only a completed forced probe that
    // found the band neither erased nor deleted uses one up; a definite fate resets the count.
    const bool counts =
        n < kMaxForcedDenialProbes && !in_.erasedBands->contains(bandId) && !in_.deletedBands->contains(bandId);
    // Past the limit the memo applies again, unless the sweep made the last probe. That exception
    // works once per sweep probe, because this probe clears the sweep's mark.
    QCoro::Task<bool> probing = reconcileBandFate(bandId, false, counts || sweepProbedBands_.contains(bandId));
    co_await std::move(probing);
    if (in_.erasedBands->contains(bandId) || in_.deletedBands->contains(bandId)) {
      denialProbeCounts_.remove(bandId);
    } else if (counts) {
      denialProbeCounts_.insert(bandId, n + 1);
    }
  } catch (...) {
    logBandFate(bandId + QStringLiteral(" probe failed: ") + errorTextOf(std::current_exception()));
  }
}

// Simultaneous denials for one band share a single probe, so a burst of refused writes uses up one
// forced probe at most.
QCoro::Task<> DeviceBandManager::reconcileErasureAfterDenial(QString bandId) {
  if (!in_.erasureStore) co_return;
  QFuture<void> probe;
  if (const auto running = denialProbes_.constFind(bandId); running != denialProbes_.constEnd()) {
    probe = *running;
  } else {
    probe = shareTask(runDenialProbe(bandId));
    denialProbes_.insert(bandId, probe);
  }
  co_await probe;
  if (const auto held = denialProbes_.constFind(bandId); held != denialProbes_.constEnd() && held->isFinished()) {
    denialProbes_.remove(bandId);
  }
}

// False covers both a band that still exists and a probe that gave no answer in time, so callers
// must not take it as proof that the band is there.
QCoro::Task<bool> DeviceBandManager::probeBandFate(QString bandId) {
  try {
    QCoro::Task<bool> waiting =
        awaitCancelable(reconcileBandFateBeforeRemovals(bandId), nullptr, kBandFateGestureLimit, timers_);
    const bool gone = co_await std::move(waiting);
    co_return gone;
  } catch (...) {
    logBandFate(bandId + QStringLiteral(" gesture probe gave no answer: ") + errorTextOf(std::current_exception()));
    co_return false;
  }
}

}  // namespace qv
