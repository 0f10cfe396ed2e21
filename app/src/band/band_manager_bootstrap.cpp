// The bootstrap: the band service's list of the user's bands applied to the
// device's band and membership rows, then the active band checked.
#include "band/active_band_controller.h"
#include "band/band_manager_service.h"
#include "band/band_manager_steps.h"
#include "band_service/join_api_client.h"
#include "core/background_task.h"
#include "core/shared_result.h"
#include "records/local_identity.h"
#include "repositories/band_repository.h"
#include "repositories/settings_repository.h"
#include "sync/active_sync_controller.h"

#include <qcoro/qcorofuture.h>

namespace qv {

QCoro::Task<> DeviceBandManager::bootstrapFromCloud() { return bootstrap(false); }

QCoro::Task<> DeviceBandManager::bootstrapWithRecovery() { return bootstrap(true); }

// Bootstraps run one at a time. A plain call that meets a running one only waits for it; a
// recovering call queues a new run behind it and becomes the run later callers meet. With run 1 in
// flight, a recovering call becomes run 2, and a plain call after that waits for run 2.
QCoro::Task<> DeviceBandManager::bootstrap(bool allowRecovery) {
  if (bootstrapInFlight_ && !allowRecovery) {
    // Copied first, because the slot may be replaced or emptied while this call is suspended.
    const QFuture<void> running = bootstrapInFlight_->settled;
    co_await running;
    co_return;
  }
  const qint64 id = ++bootstrapsStarted_;
  QFuture<void> settled;
  if (bootstrapInFlight_) {
    settled = shareTask(chainedBootstrap(bootstrapInFlight_->settled));
  } else {
    settled = shareTask(runBootstrapFromCloud(allowRecovery));
  }
  bootstrapInFlight_ = RunningBootstrap{id, settled};
  co_await settled;
  // Only the newest run empties the slot: when run 1 settles while run 2 is stored, the ids differ
  // and run 2 stays visible to later callers.
  if (bootstrapInFlight_ && bootstrapInFlight_->id == id) bootstrapInFlight_.reset();
}

QCoro::Task<> DeviceBandManager::chainedBootstrap(QFuture<void> before) {
  try {
    co_await before;
  } catch (...) {
    // Settled either way; the run behind it decides for itself.
  }
  // Read only after the earlier run has settled, since each way through runBootstrapFromCloud sets
  // this flag. The recovering run is thus spent only when the earlier one failed or was skipped.
  if (lastBootstrapSucceeded_) {
    logBootstrap(QStringLiteral("recovering call skipped - the run it chained behind already succeeded"));
    co_return;
  }
  QCoro::Task<> running = runBootstrapFromCloud(true);
  co_await std::move(running);
}

// Never throws: the sweep swallows its own errors and the rest is caught below. The erasure sweep
// comes first, so bands already erased are dealt with before the service's list is applied.
QCoro::Task<> DeviceBandManager::runBootstrapFromCloud(bool allowRecovery) {
  QCoro::Task<> sweeping = reconcileErasures();
  co_await std::move(sweeping);
  // Cleared on each run and set again only by the refusal below, so the mark reflects the latest
  // run.
  deletionPendingUid_.reset();
  try {
    std::optional<QString> token;
    if (allowRecovery) {
      QCoro::Task<std::optional<QString>> getting = tokenOrRecover(std::nullopt);
      token = co_await std::move(getting);
    } else {
      QCoro::Task<std::optional<QString>> getting = tryGetIdToken();
      token = co_await std::move(getting);
    }
    if (!token) {
      lastBootstrapSucceeded_ = false;
      logBootstrap(QStringLiteral("skipped - no ID token (signed out, or the #188 dead-token quirk; allowRecovery: %1)")
                       .arg(allowRecovery ? u"true" : u"false"));
      co_return;
    }
    QCoro::Task<std::optional<QList<ServerBandEntry>>> fetching = fetchMyBands(*token);
    std::optional<QList<ServerBandEntry>> entries = co_await std::move(fetching);
    // No list is a failure and changes no rows. An empty list is a valid answer and goes on to
    // applyBandList, which flags the cloud bands held here.
    if (!entries) {
      lastBootstrapSucceeded_ = false;
      co_return;
    }
    // Set before the list is applied; if applying throws, the handler below turns it back to
    // false.
    lastBootstrapSucceeded_ = true;
    logBootstrap(QStringLiteral("%1 band(s) returned for uid %2").arg(entries->size()).arg(redactUid(currentUid())));
    QCoro::Task<> applying = applyBandList(std::move(*entries));
    co_await std::move(applying);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    lastBootstrapSucceeded_ = false;
    // Rethrown only to learn its type. Errors other than the pending deletion refusal drop through
    // the empty handler and are just logged.
    try {
      std::rethrow_exception(error);
    } catch (const JoinApiException& refused) {
      if (refused.status() == 409 && refused.error() == u"account_deletion_pending") deletionPendingUid_ = currentUid();
    } catch (...) {
    }
    logBootstrap(QStringLiteral("failed: ") + errorTextOf(error));
  }
}

QCoro::Task<> DeviceBandManager::applyBandList(QList<ServerBandEntry> entries) {
  // Read before anything is adopted: the flagging pass further down judges the bands the device
  // held when the list arrived.
  QCoro::Task<QList<Band>> readingSnapshot = localBands();
  const QList<Band> snapshot = co_await std::move(readingSnapshot);
  QSet<QString> listed;
  for (const ServerBandEntry& entry : entries) listed.insert(entry.bandId);
  QCoro::Task<QString> naming = bootstrapDisplayName();
  const QString displayName = co_await std::move(naming);

  int adopted = 0;
  for (const ServerBandEntry& entry : entries) {
    if (!isUsableBandId(entry.bandId)) {
      logBootstrap(QStringLiteral("skipped an entry with an unusable band id"));
      continue;
    }
    const MembershipRole role = roleOfService(entry.role);
    QCoro::Task<> clearing = clearUnsynced(entry.bandId);
    co_await std::move(clearing);
    QCoro::Task<std::optional<Band>> looking = in_.repositories->bands().getById(entry.bandId);
    const std::optional<Band> existing = co_await std::move(looking);
    // A live row only gets its membership and server facts refreshed, and does not count as
    // adopted.
    if (existing && !existing->deleted) {
      QCoro::Task<> upserting = upsertOwnMembership(entry.bandId, displayName, role);
      co_await std::move(upserting);
      QCoro::Task<Band> refreshing = refreshServerFacts(*existing, entry.bandCode, entry.name, entry.logoRev);
      co_await std::move(refreshing);
      continue;
    }
    if (!existing) {
      NewBand made;
      made.id = entry.bandId;
      // The code is stored trimmed and in capitals: " ab12 " becomes "AB12".
      made.bandCode = entry.bandCode.trimmed().toUpper();
      made.name = entry.name.trimmed();
      made.updatedBy = attribution();
      QCoro::Task<Band> creating = in_.repositories->bands().create(std::move(made));
      const Band created = co_await std::move(creating);
      QCoro::Task<Band> refreshing = refreshServerFacts(created, entry.bandCode, std::nullopt, entry.logoRev);
      co_await std::move(refreshing);
    } else {
      QCoro::Task<> restoring = in_.repositories->bands().restore(entry.bandId, attribution());
      co_await std::move(restoring);
      // The row was read before the restore and still says deleted, so the copy is corrected
      // before its facts are refreshed.
      Band restored = *existing;
      restored.deleted = false;
      QCoro::Task<Band> refreshing = refreshServerFacts(restored, entry.bandCode, entry.name, entry.logoRev);
      co_await std::move(refreshing);
    }
    QCoro::Task<> upserting = upsertOwnMembership(entry.bandId, displayName, role);
    co_await std::move(upserting);
    ++adopted;
  }

  // Cloud bands the service no longer lists are kept, but marked unsynced and stopped. With cloud
  // bands a and b here and only b listed, a is flagged; a local-only band is passed over.
  BandIdSet flagged;
  for (const Band& band : snapshot) {
    if (!isServerBacked(band) || listed.contains(band.id)) continue;
    QCoro::Task<> marking = markUnsynced(band.id);
    co_await std::move(marking);
    stopBand(band.id);
    flagged.append(band.id);
  }
  // Recorded with the uid even when nothing was flagged, because carryOverMemberships acts only on
  // a record of its own account.
  if (const std::optional<QString> uid = currentUid()) lastBootstrapUnsynced_ = UnsyncedRecord{flagged, *uid};
  // With no cloud bands listed, the active band is left as it is.
  if (entries.isEmpty()) co_return;
  logBootstrap(QStringLiteral("%1 adopted, %2 flagged not-synced").arg(adopted).arg(flagged.size()));

  QCoro::Task<std::optional<QString>> readingActive =
      in_.repositories->settings().get(QStringView(kActiveBandIdKey).toString());
  const std::optional<QString> activeId = co_await std::move(readingActive);
  QCoro::Task<QList<Band>> readingBands = localBands();
  const QList<Band> bands = co_await std::move(readingBands);
  for (const Band& band : bands) {
    if (!activeId || band.id != *activeId) continue;
    // A stored active band that still exists is kept, with one exception: the first-run default
    // band, while not server-backed, gives way to the choice made below.
    const bool firstRunSample = in_.activeBand->firstRunDefaultId() == band.id && !isServerBacked(band);
    if (!firstRunSample) co_return;
  }
  if (!bands.isEmpty()) {
    QCoro::Task<> activating = activateAndPersist(bands);
    co_await std::move(activating);
  }
}

}  // namespace qv
