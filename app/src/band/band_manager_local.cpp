// Local-only bands: creating and renaming them, merging one into a cloud
// band, carrying memberships over to a newly signed-in account and turning
// an account's cloud bands into device bands when the account goes.
#include "auth/auth_service.h"
#include "auth/await_cancelable.h"
#include "band/active_band_controller.h"
#include "band/band_manager_service.h"
#include "band/band_manager_steps.h"
#include "band/local_band_merge_offer.h"
#include "band/note_ownership.h"
#include "band_service/join_api_client.h"
#include "core/first_value.h"
#include "core/log.h"
#include "records/entity_limits.h"
#include "repositories/band_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/note_repository.h"
#include "repositories/setlist_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"

namespace qv {

// The local-only code is what sets this band apart from a cloud band. The setting is written
// before the controller changes, so if that write fails the running program keeps its active band,
// though the new row already exists.
QCoro::Task<Band> DeviceBandManager::createLocalBand(QString name) {
  NewBand made;
  made.bandCode = QStringView(kLocalOnlyBandCode).toString();
  made.name = name;
  made.updatedBy = attribution();
  QCoro::Task<Band> creating = in_.repositories->bands().create(std::move(made));
  const Band band = co_await std::move(creating);
  QCoro::Task<> writing = in_.repositories->settings().set(QStringView(kActiveBandIdKey).toString(), band.id);
  co_await std::move(writing);
  in_.activeBand->setValue(band.id);
  co_return band;
}

// `band` is this call's own copy, so the caller's record keeps its old name.
QCoro::Task<> DeviceBandManager::renameLocalBand(Band band, QString name) {
  if (!isLocalOnly(band)) throw StateError(QStringLiteral("Only local-only bands can be renamed"));
  band.name = name;
  band.updatedBy = attribution();
  QCoro::Task<Band> updating = in_.repositories->bands().update(band);
  co_await std::move(updating);
}

// Refusals, counts and reads all come before the first change, so a merge refused for its limits
// or for want of a sign-in leaves both bands untouched.
QCoro::Task<BandMergeResult> DeviceBandManager::mergeLocalBandInto(Band source, Band target) {
  if (isServerBacked(source)) throw StateError(QStringLiteral("Only a local-only band merges into a cloud band"));
  if (!isServerBacked(target)) throw StateError(QStringLiteral("A merge target must be a cloud band"));
  if (source.id == target.id) throw StateError(QStringLiteral("A band cannot be merged into itself"));
  // The limit applies to the two bands together: 30 songs in the source and 80 in the target are
  // checked as 110.
  qint64 songs = 0;
  qint64 setlists = 0;
  for (const QString& bandId : {source.id, target.id}) {
    QCoro::Task<qint64> countingSongs = firstValueOf(in_.repositories->songs().watchActiveCount(bandId));
    songs += co_await std::move(countingSongs);
    QCoro::Task<qint64> countingSetlists = firstValueOf(in_.repositories->setlists().watchActiveCount(bandId));
    setlists += co_await std::move(countingSetlists);
  }
  validateCloudBandCounts(target.name, songs, setlists, true);
  const std::optional<QString> uid = currentUid();
  if (!uid) throw StateError(QStringLiteral("Not signed in"));

  QCoro::Task<QStringList> gathering = foreignRealIdentities(*uid, *in_.repositories);
  const QStringList foreign = co_await std::move(gathering);
  QCoro::Task<QSet<QString>> sampling = sampleSongIdsIn(source.id, *in_.repositories);
  const QSet<QString> samples = co_await std::move(sampling);
  QCoro::Task<QList<Setlist>> readingLive = firstValueOf(in_.repositories->setlists().watchAll(source.id));
  const QList<Setlist> live = co_await std::move(readingLive);
  QCoro::Task<QList<Setlist>> readingTrash = firstValueOf(in_.repositories->setlists().watchDeleted(source.id));
  const QList<Setlist> trashed = co_await std::move(readingTrash);
  QSet<QString> sampleSetlists;
  // Trashed setlists are examined as well as live ones; otherwise a deleted sample setlist would
  // travel into the cloud band.
  for (const QList<Setlist>* list : {&live, &trashed}) {
    for (const Setlist& setlist : *list) {
      if (setlistIsSampleOnly(setlist, samples)) sampleSetlists.insert(setlist.id);
    }
  }
  // Stopped only now that nothing can refuse the merge beforehand, and before its content starts
  // to move.
  stopBand(source.id);
  BandMerge merge;
  merge.skipSetlistIds = sampleSetlists;
  merge.skipSongIds = samples;
  merge.mergingUserId = *uid;
  // The other accounts known on this device. Notes the merge reports as quarantined have moved but
  // still belong to another account, and are only counted in the log.
  merge.foreignAccountIds = QSet<QString>(foreign.begin(), foreign.end());
  merge.sourceBandId = source.id;
  merge.targetBandId = target.id;
  merge.actingUserId = attribution();
  QCoro::Task<BandMergeResult> merging = in_.repositories->mergeBandInto(std::move(merge));
  const BandMergeResult counts = co_await std::move(merging);
  if (counts.quarantinedNotes > 0) {
    debugLog(QStringLiteral("Note ownership: %1 note(s) moved with the merge but left with another account on this "
                            "device (issue #661)")
                 .arg(counts.quarantinedNotes));
  }
  // Last, so a merge that throws leaves the active band as it was.
  QCoro::Task<> switching = switchTo(target.id);
  co_await std::move(switching);
  co_return counts;
}

// Takes the token of whoever is signed in at the time of the call, so it has to run before the
// account changes to serve as carryOverMemberships' previous token. A restored session not yet
// proven gives none.
QCoro::Task<std::optional<QString>> DeviceBandManager::captureCarryOverToken() {
  if (in_.auth->hasUnprovenRestoredSession()) co_return std::nullopt;
  QCoro::Task<std::optional<QString>> getting = tryGetIdToken();
  co_return co_await std::move(getting);
}

// Joins the new account to the cloud bands where the previous one was a member. It relies on a
// bootstrap having already run under the new uid, since that run records which bands the service
// did not list. Never fails.
QCoro::Task<> DeviceBandManager::carryOverMemberships(std::optional<QString> previousIdToken, QString previousUid) {
  try {
    const std::optional<QString> uid = currentUid();
    if (!uid || *uid == previousUid) co_return;
    QCoro::Task<std::optional<QString>> getting = tryGetIdToken();
    const std::optional<QString> token = co_await std::move(getting);
    if (!token) {
      logBootstrap(QStringLiteral("membership carry-over skipped - no ID token"));
      co_return;
    }
    // A record made for another uid says nothing about this account, so it is ignored like an
    // empty one.
    if (!lastBootstrapUnsynced_ || lastBootstrapUnsynced_->uid != *uid || lastBootstrapUnsynced_->ids.isEmpty()) {
      co_return;
    }
    // Copied because a bootstrap may replace the record during the waits below.
    const BandIdSet flagged = lastBootstrapUnsynced_->ids;
    QCoro::Task<QList<Band>> reading = localBands();
    const QList<Band> bands = co_await std::move(reading);
    QCoro::Task<QString> naming = bootstrapDisplayName();
    const QString fallbackName = co_await std::move(naming);
    int carried = 0;
    for (const Band& band : bands) {
      if (!isServerBacked(band) || !flagged.contains(band.id)) continue;
      // Each band has its own handler: a failure flags that band for the user and the loop goes on
      // to the next.
      try {
        QCoro::Task<QList<Membership>> readingMembers = in_.repositories->memberships().getAll(band.id);
        const QList<Membership> memberships = co_await std::move(readingMembers);
        const Membership* previous = nullptr;
        bool alreadyOwn = false;
        for (const Membership& m : memberships) {
          if (m.userId == *uid) alreadyOwn = true;
          // Points into `memberships`, which must stay unchanged while `previous` is in use. The
          // first matching row wins.
          if (m.userId == previousUid && !previous) previous = &m;
        }
        // Nothing to carry when the new account is already a member or the previous one never was.
        if (alreadyOwn || !previous) continue;
        const QString displayName = previous->displayName.isEmpty() ? fallbackName : previous->displayName;
        QCoro::Task<JoinResult> joining = in_.bandService->join(band.bandCode, displayName, *token, previousIdToken);
        const JoinResult joined = co_await std::move(joining);
        // The stored code may by now lead to a different band. Throwing here flags this one before
        // any membership is written or note rekeyed.
        if (joined.bandId != band.id) throw StateError(QStringLiteral("code resolved to band ") + joined.bandId);
        QCoro::Task<> upserting = upsertOwnMembership(band.id, displayName, roleOfService(joined.role));
        co_await std::move(upserting);
        // Notes change owner only when the service confirms it carried over this very uid. After
        // an ordinary join they stay with the previous account.
        if (joined.carriedOverUid == previousUid) {
          QCoro::Task<qint64> rekeying = in_.repositories->notes().rekeyOwner(band.id, previousUid, *uid);
          co_await std::move(rekeying);
        }
        QCoro::Task<Band> refreshing = refreshServerFacts(band, band.bandCode, joined.name, std::nullopt);
        co_await std::move(refreshing);
        // Cleared last, so a failure in an earlier step leaves the band marked unsynced.
        QCoro::Task<> clearing = clearUnsynced(band.id);
        co_await std::move(clearing);
        ++carried;
      } catch (...) {
        carryOverFailures_->flag(band.id);
        logBootstrap(QStringLiteral("membership carry-over failed for ") + band.id + QStringLiteral(": ") +
                     errorTextOf(std::current_exception()));
      }
    }
    // Done once for all bands, after the memberships and note owners are in place.
    if (carried > 0) {
      QCoro::Task<> reuniting = reuniteNotes();
      co_await std::move(reuniting);
      logBootstrap(QStringLiteral("%1 membership(s) carried over to uid %2").arg(carried).arg(redactUid(uid)));
    }
  } catch (...) {
    logBootstrap(QStringLiteral("membership carry-over failed: ") + errorTextOf(std::current_exception()));
  }
}

// Moves the library of each cloud band into a new local-only band and returns the old band ids,
// not the new ones. Bands that are already local-only are left alone.
QCoro::Task<QStringList> DeviceBandManager::forgetAccountLinkedBands(QString ownerUid) {
  QCoro::Task<QList<Band>> reading = localBands();
  const QList<Band> bands = co_await std::move(reading);
  // Settled before the loop, because rehoming gives bands new ids. If a is active and becomes x,
  // `newActive` is x and the switch below goes there.
  QCoro::Task<std::optional<QString>> choosing = activeBandIdAmong(bands);
  const std::optional<QString> activeId = co_await std::move(choosing);
  QStringList rehomed;
  std::optional<QString> newActive;
  for (const Band& band : bands) {
    if (!isServerBacked(band)) continue;
    // Stopped before its library is moved away from under it.
    stopBand(band.id);
    BandRehome rehome;
    rehome.forgottenAccountId = ownerUid;
    rehome.bandCode = QStringView(kLocalOnlyBandCode).toString();
    rehome.sourceBandId = band.id;
    rehome.actingUserId = attribution();
    QCoro::Task<Band> moving = in_.repositories->rehomeBandLibrary(std::move(rehome));
    const Band made = co_await std::move(moving);
    rehomed << band.id;
    if (activeId == band.id) newActive = made.id;
    QCoro::Task<> clearing = clearUnsynced(band.id);
    co_await std::move(clearing);
  }
  if (newActive) {
    QCoro::Task<> switching = switchTo(*newActive);
    co_await std::move(switching);
  } else if (!rehomed.isEmpty()) {
    QCoro::Task<> promoting = promoteActiveBandAfterRemoval();
    co_await std::move(promoting);
  }
  co_return rehomed;
}

}  // namespace qv
