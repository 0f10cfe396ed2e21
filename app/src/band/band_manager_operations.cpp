// The band hub's operations on a cloud band: putting a device band into the
// cloud, joining by code, leaving, deleting, renaming, a new code and the
// own display name.
#include "auth/auth_service.h"
#include "auth/await_cancelable.h"
#include "band/active_band_controller.h"
#include "band/band_manager_service.h"
#include "band/band_manager_steps.h"
#include "band/note_ownership.h"
#include "band_service/join_api_client.h"
#include "core/first_value.h"
#include "db/sqlite_errors.h"
#include "records/entity_limits.h"
#include "repositories/band_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/note_repository.h"
#include "repositories/setlist_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "sync/active_sync_controller.h"
#include "sync/remote/remote_entity_store.h"
#include "sync/sync_errors.h"

#include <qcoro/qcorofuture.h>
#include <QSet>

namespace qv {

// Runs the operations that reach the server in one order: the server is asked first and the local
// rows follow, so a refused request throws before a band row changes. A create or join then goes
// on to the membership row, the stored active band id and the active band in memory. Leaving and
// deleting stop the band's sync before its rows are retired, and pick another active band if the
// removed one was active. Marks for erased, deleted and unsynced bands decide which of these paths
// is taken, and whether the server is asked at all. Await points lie between the steps, so state
// that other work can change is read early or checked again.
QCoro::Task<> DeviceBandManager::validateBandForCloud(Band band) {
  QCoro::Task<qint64> countingSongs = firstValueOf(in_.repositories->songs().watchActiveCount(band.id));
  const qint64 songs = co_await std::move(countingSongs);
  QCoro::Task<qint64> countingSetlists = firstValueOf(in_.repositories->setlists().watchActiveCount(band.id));
  const qint64 setlists = co_await std::move(countingSetlists);
  validateCloudBandCounts(band.name, songs, setlists);
}

// Hands the band's notes to the signed-in account through reassignOwner, which also receives the
// identities foreignRealIdentities found, as a set. With no uid it returns before touching a note.
// Notes left with another account are not an error here: their number is only logged, and a run
// that leaves none logs nothing.
QCoro::Task<> DeviceBandManager::adoptLocalNotes(QString bandId) {
  const std::optional<QString> uid = currentUid();
  if (!uid) co_return;
  QCoro::Task<QStringList> gathering = foreignRealIdentities(*uid, *in_.repositories);
  const QStringList foreign = co_await std::move(gathering);
  QCoro::Task<NoteReassignment> reassigning =
      in_.repositories->notes().reassignOwner(bandId, *uid, QSet<QString>(foreign.begin(), foreign.end()));
  const NoteReassignment moved = co_await std::move(reassigning);
  if (moved.quarantined > 0) {
    debugLog(
        QStringLiteral("Note ownership: %1 note(s) adopted, %2 left with another account on this device (issue #661)")
            .arg(moved.adopted)
            .arg(moved.quarantined));
  }
}

// The song and setlist counts are checked before any sign-in, so a band that fails the check never
// brings up the Google dialog. A missing user signs in with Google, an anonymous one is linked to
// a Google account, and any other user goes straight to the token.
QCoro::Task<Band> DeviceBandManager::createBand(Band band, QString displayName, QString name) {
  QCoro::Task<> validating = validateBandForCloud(band);
  co_await std::move(validating);
  const std::optional<AuthUser> user = currentUser();
  if (!user) {
    QCoro::Task<AuthUser> signingIn = in_.auth->signInWithGoogle(nullptr);
    co_await std::move(signingIn);
  } else if (user->isAnonymous) {
    QCoro::Task<AuthUser> linking = in_.auth->linkGoogleAccount(nullptr);
    co_await std::move(linking);
  }
  QCoro::Task<QString> getting = requireIdToken();
  const QString token = co_await std::move(getting);
  QCoro::Task<CreateBandResult> creating = in_.bandService->createBand(band.id, displayName, token, name);
  const CreateBandResult made = co_await std::move(creating);
  // The test uses the band as it was passed in, before the new code goes into the copy below.
  // Adoption must also come after the sign-in, because adoptLocalNotes assigns the notes to the
  // uid that is current when it runs.
  if (isLocalOnly(band)) {
    QCoro::Task<> adopting = adoptLocalNotes(band.id);
    co_await std::move(adopting);
  }
  Band changed = band;
  changed.name = name;
  // Trimmed and upper-cased like the codes in refreshServerFacts, so " ab12 " is stored as "AB12"
  // and a later refresh with the same code finds no difference to write.
  changed.bandCode = made.code.trimmed().toUpper();
  changed.updatedBy = attribution();
  QCoro::Task<Band> updating = in_.repositories->bands().update(changed);
  const Band updated = co_await std::move(updating);
  QCoro::Task<> upserting = upsertOwnMembership(band.id, displayName, MembershipRole::Leader);
  co_await std::move(upserting);
  // The setting is written before the selection in memory changes. If the write throws, the
  // previously active band stays selected.
  QCoro::Task<> writing = in_.repositories->settings().set(QStringView(kActiveBandIdKey).toString(), band.id);
  co_await std::move(writing);
  in_.activeBand->choose(band.id);
  co_return updated;
}

// Joins in two phases. Up to the server's answer, a failure is rethrown unchanged and may discard
// a guest account made here; after it, the local phase has its own retries and its own exception
// type.
QCoro::Task<Band> DeviceBandManager::joinBand(QString code, QString displayName) {
  // Numbers this attempt so that the failure path can tell whether a newer join has started while
  // this one was waiting.
  const qint64 attempt = ++joinAttempts_;
  std::optional<QString> freshGuest;
  bool requestSent = false;
  std::optional<JoinResult> joined;
  std::exception_ptr failure;
  try {
    if (!currentUser()) {
      QCoro::Task<AuthUser> signingIn = in_.auth->signInAnonymously();
      const AuthUser guest = co_await std::move(signingIn);
      freshGuest = guest.uid;
    }
    QCoro::Task<QString> getting = requireIdToken();
    const QString token = co_await std::move(getting);
    // Set before the request is started, because from here on a failure no longer proves that the
    // server did nothing.
    requestSent = true;
    QCoro::Task<JoinResult> joining = in_.bandService->join(code, displayName, token);
    joined = co_await std::move(joining);
    // The server has already accepted the join when this throws, so the failure does not count as
    // a refusal and a fresh guest account is kept.
    if (!isUsableBandId(joined->bandId)) {
      throw FormatError(QStringLiteral("Band bootstrap: skipped an entry with an unusable band id"));
    }
  } catch (...) {
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and discarding the guest has to be awaited.
    failure = std::current_exception();
  }
  if (failure) {
    // A failure is a refusal if no request went out or the server answered with a 4xx status. A
    // 403 therefore counts, while a 503 or a lost connection after sending does not: the server
    // may have added the member under this uid.
    bool refused = !requestSent;
    try {
      std::rethrow_exception(failure);
    } catch (const JoinApiException& e) {
      refused = refused || (e.status() >= 400 && e.status() <= 499);
    } catch (...) {
    }
    // The guest is discarded only if this attempt created it and is still the latest one. If
    // attempt 1 fails when the counter already stands at 2, the newer join may be using the same
    // guest, so it is left alone.
    if (freshGuest && attempt == joinAttempts_ && refused) {
      QCoro::Task<> discarding = in_.auth->discardAnonymousIdentity(*freshGuest);
      co_await std::move(discarding);
    }
    std::rethrow_exception(failure);
  }
  QCoro::Task<Band> completing = completeLocalJoinWithRetries(code, displayName, *joined);
  co_return co_await std::move(completing);
}

// Makes at most three tries. A busy database at retries 0 and 1 waits for the delay with that
// index; a third failure, or one that is not a busy error, is wrapped in JoinLocalPhaseException
// at once. Each try looks up the rows again, so a band row created by an earlier try is found and
// not created twice.
QCoro::Task<Band> DeviceBandManager::completeLocalJoinWithRetries(QString code, QString displayName,
                                                                  JoinResult result) {
  for (int retries = 0;; ++retries) {
    std::exception_ptr failure;
    try {
      QCoro::Task<Band> completing = completeLocalJoin(code, displayName, result);
      Band band = co_await std::move(completing);
      co_return band;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!isSqliteBusy(failure) || retries >= 2) throw JoinLocalPhaseException(failure);
    QCoro::Task<> waiting = pauseOn(timers_, kJoinBusyRetryDelays[retries]);
    co_await std::move(waiting);
  }
}

// Builds the local side of a join: band row, server facts and membership come before
// clearUnsynced, because that call may resume the band's sync. The active band is switched last,
// so an earlier failure leaves the previous selection in place.
QCoro::Task<Band> DeviceBandManager::completeLocalJoin(QString code, QString displayName, JoinResult result) {
  QCoro::Task<std::optional<Band>> looking = in_.repositories->bands().getById(result.bandId);
  std::optional<Band> band = co_await std::move(looking);
  if (band && band->deleted) {
    QCoro::Task<> restoring = in_.repositories->bands().restore(result.bandId, attribution());
    co_await std::move(restoring);
    // The copy read before the restore still says deleted, so the row is read again. Should no row
    // come back, the block below creates one.
    QCoro::Task<std::optional<Band>> rereading = in_.repositories->bands().getById(result.bandId);
    band = co_await std::move(rereading);
  }
  if (!band) {
    NewBand made;
    made.id = result.bandId;
    made.bandCode = code.trimmed().toUpper();
    made.name = result.name;
    made.updatedBy = attribution();
    QCoro::Task<Band> creating = in_.repositories->bands().create(std::move(made));
    band = co_await std::move(creating);
  }
  // Brings a row that was already here up to the joined code and name. A row just created differs
  // at most by spaces around the name, so this usually returns without a write. The empty logo
  // revision leaves the logo alone.
  QCoro::Task<Band> refreshing = refreshServerFacts(*band, code, result.name, std::nullopt);
  Band current = co_await std::move(refreshing);
  QCoro::Task<> upserting = upsertOwnMembership(result.bandId, displayName, roleOfService(result.role));
  co_await std::move(upserting);
  QCoro::Task<> clearing = clearUnsynced(result.bandId);
  co_await std::move(clearing);
  QCoro::Task<> reuniting = reuniteNotes();
  co_await std::move(reuniting);
  // The band list only adds the current name and logo revision to a join that already stands. A
  // missing token or a stale list skips this step, and an error is logged without failing the
  // join.
  try {
    QCoro::Task<std::optional<QString>> getting = tryGetIdToken();
    const std::optional<QString> token = co_await std::move(getting);
    if (token) {
      QCoro::Task<std::optional<QList<ServerBandEntry>>> fetching = fetchMyBands(*token);
      const std::optional<QList<ServerBandEntry>> entries = co_await std::move(fetching);
      for (const ServerBandEntry& entry : entries.value_or(QList<ServerBandEntry>{})) {
        if (entry.bandId != result.bandId) continue;
        // Passing the row's own code keeps the code as it is, so only the name and logo revision
        // can cause a write.
        QCoro::Task<Band> refreshingAgain = refreshServerFacts(current, current.bandCode, entry.name, entry.logoRev);
        current = co_await std::move(refreshingAgain);
      }
    }
  } catch (...) {
    logBootstrap(QStringLiteral("band list after a join failed: ") + errorTextOf(std::current_exception()));
  }
  QCoro::Task<> writing = in_.repositories->settings().set(QStringView(kActiveBandIdKey).toString(), result.bandId);
  co_await std::move(writing);
  in_.activeBand->setValue(result.bandId);
  if (in_.activeSync) in_.activeSync->restartOwnRoleListener(result.bandId);
  co_return current;
}

// Sync is stopped first so that it does not work on rows that are being retired. The logo files go
// last, and stay if retiring the rows throws.
QCoro::Task<> DeviceBandManager::retireLocally(Band band) {
  stopBand(band.id);
  QCoro::Task<> retiring = in_.repositories->retireBandLocally(band.id, attribution());
  co_await std::move(retiring);
  dropLogoFiles(band);
}

// Removes the own member document and then retires the band on this device. An erased band takes
// the shorter removeErasedBand path, and an unsynced one is left without asking the server, which
// is why it needs no signed-in user.
QCoro::Task<> DeviceBandManager::leaveBand(Band band, std::shared_ptr<RemoteMemberStore> memberStore) {
  if (in_.erasedBands->contains(band.id)) {
    QCoro::Task<> removing = removeErasedBand(band.id);
    co_await std::move(removing);
    co_return;
  }
  QCoro::Task<bool> testing = isActiveBand(band);
  // Read before the rows are retired: isActiveBand chooses among the local bands, so the answer
  // could differ once this one is gone.
  const bool wasActive = co_await std::move(testing);
  const std::optional<QString> uid = currentUid();
  const bool unsynced = in_.unsyncedBands->contains(band.id);
  if (!uid && !unsynced) throw StateError(QStringLiteral("Not signed in"));
  bool goneUpstream = false;
  if (uid && !unsynced) {
    std::exception_ptr refusal;
    try {
      QCoro::Task<> removing = memberStore->removeMember(band.id, *uid);
      co_await std::move(removing);
    } catch (...) {
      refusal = std::current_exception();
    }
    if (refusal) {
      // Only a rejected request raises the question whether the band still exists. Other errors
      // are passed on, and the band stays on the device.
      if (!isRejectedSyncError(refusal)) std::rethrow_exception(refusal);
      QCoro::Task<bool> probing = probeBandFate(band.id);
      const bool gone = co_await std::move(probing);
      // The erased mark is read again because it may have been set while the removal and the probe
      // were awaited.
      if (gone && in_.erasedBands->contains(band.id)) {
        QCoro::Task<> removing = removeErasedBand(band.id);
        co_await std::move(removing);
        co_return;
      }
      // The band still exists, so the server's refusal stands and nothing local is removed. If it
      // is gone, there is no member document left to remove and the local part can go on.
      if (!gone) std::rethrow_exception(refusal);
      goneUpstream = true;
    }
  }
  QCoro::Task<> retiring = retireLocally(band);
  co_await std::move(retiring);
  if (goneUpstream || unsynced) {
    QCoro::Task<> clearing = in_.deletedBands->clearDeleted(band.id);
    co_await std::move(clearing);
    QCoro::Task<> dropping = dropUnsyncedMark(band.id);
    co_await std::move(dropping);
  }
  if (wasActive) {
    QCoro::Task<> promoting = promoteActiveBandAfterRemoval();
    co_await std::move(promoting);
  }
}

// Follows the same order as retireLocally, but soft-deletes the band together with what belongs to
// it.
QCoro::Task<> DeviceBandManager::cascadeLocalDelete(Band band) {
  stopBand(band.id);
  QCoro::Task<> deleting = in_.repositories->cascadeSoftDelete(band.id, attribution());
  co_await std::move(deleting);
  dropLogoFiles(band);
}

// Deletes on the server first, then locally. The server is skipped for a band that is not
// server-backed and for one already marked as deleted by its manager.
QCoro::Task<> DeviceBandManager::deleteBand(Band band) {
  if (in_.erasedBands->contains(band.id)) {
    QCoro::Task<> removing = removeErasedBand(band.id);
    co_await std::move(removing);
    co_return;
  }
  QCoro::Task<bool> testing = isActiveBand(band);
  const bool wasActive = co_await std::move(testing);
  const bool deletedByManager = in_.deletedBands->contains(band.id);
  if (isServerBacked(band) && !deletedByManager) {
    QCoro::Task<QString> getting = requireIdToken(kDeleteRecoverySignInLimit);
    const QString token = co_await std::move(getting);
    bool erased = false;
    try {
      QCoro::Task<> deleting = in_.bandService->deleteBand(band.id, token);
      co_await std::move(deleting);
    } catch (const JoinApiException& refused) {
      // Two refusals mean that the band is already gone: 410 with band_erased leads to the erased
      // path, and 404 with not_found goes on to the local delete. Other answers, such as a 403 or
      // a 404 with a different error, are rethrown and leave the local rows untouched.
      if (refused.status() == 410 && refused.error() == u"band_erased") {
        erased = true;
      } else if (!(refused.status() == 404 && refused.error() == u"not_found")) {
        throw;
      }
    }
    if (erased) {
      // Marked before the removal, so that if the removal fails a later leave or delete can take
      // the erased path at its start.
      QCoro::Task<> marking = in_.erasedBands->markErased(band.id);
      co_await std::move(marking);
      QCoro::Task<> removing = removeErasedBand(band.id);
      co_await std::move(removing);
      co_return;
    }
  }
  QCoro::Task<> deleting = cascadeLocalDelete(band);
  co_await std::move(deleting);
  QCoro::Task<> clearing = in_.deletedBands->clearDeleted(band.id);
  co_await std::move(clearing);
  // The probe records are keyed by band id and would otherwise outlive the band.
  lastFateProbeAt_.remove(band.id);
  sweepProbedBands_.remove(band.id);
  denialProbeCounts_.remove(band.id);
  if (wasActive) {
    QCoro::Task<> promoting = promoteActiveBandAfterRemoval();
    co_await std::move(promoting);
  }
}

// A local-only band is renamed without a token or a request. For the others the row changes only
// after the server has accepted the name, so a failed request leaves the old name on the device.
QCoro::Task<> DeviceBandManager::renameBand(Band band, QString name) {
  if (isLocalOnly(band)) {
    QCoro::Task<> renaming = renameLocalBand(band, name);
    co_await std::move(renaming);
    co_return;
  }
  QCoro::Task<QString> getting = requireIdToken();
  const QString token = co_await std::move(getting);
  QCoro::Task<> renaming = in_.bandService->renameBand(band.id, token, name);
  co_await std::move(renaming);
  band.name = name;
  band.updatedBy = attribution();
  QCoro::Task<Band> updating = in_.repositories->bands().update(band);
  co_await std::move(updating);
}

// The server issues the new code. The row keeps the old one until the answer is in, and the caller
// gets the same code that was stored.
QCoro::Task<QString> DeviceBandManager::rotateCode(Band band) {
  QCoro::Task<QString> getting = requireIdToken();
  const QString token = co_await std::move(getting);
  QCoro::Task<QString> rotating = in_.bandService->rotateCode(band.id, token);
  const QString code = co_await std::move(rotating);
  band.bandCode = code;
  band.updatedBy = attribution();
  QCoro::Task<Band> updating = in_.repositories->bands().update(band);
  co_await std::move(updating);
  co_return code;
}

// Updates the remote member document first and the own membership row second. If this device holds
// no such row, only the remote name changes.
QCoro::Task<> DeviceBandManager::renameOwnMember(Band band, QString name,
                                                 std::shared_ptr<RemoteMemberStore> memberStore) {
  const std::optional<QString> uid = currentUid();
  if (!uid) throw StateError(QStringLiteral("Not signed in"));
  try {
    QCoro::Task<> updating = awaitCancelable(memberStore->updateDisplayName(band.id, name, *uid), nullptr,
                                             kOwnDisplayNameUpdateLimit, timers_);
    co_await std::move(updating);
  } catch (const SignInCancelledException&) {
    throw StateError(QStringLiteral("The member document was not updated in time"));
  }
  QCoro::Task<QList<Membership>> reading = in_.repositories->memberships().getAll(band.id);
  const QList<Membership> memberships = co_await std::move(reading);
  for (const Membership& m : memberships) {
    if (m.userId != *uid) continue;
    // An unchanged name ends the method without a write.
    if (m.displayName == name) co_return;
    Membership changed = m.copyWith({.displayName = name, .updatedBy = attribution()});
    QCoro::Task<Membership> writing = in_.repositories->memberships().update(changed);
    co_await std::move(writing);
    co_return;
  }
}

// Does nothing without a signed-in user. The number of reunited notes is not used.
QCoro::Task<> DeviceBandManager::reuniteNotes() {
  const std::optional<QString> uid = currentUid();
  if (!uid) co_return;
  QCoro::Task<qint64> reuniting = reuniteQuarantinedNotes(*in_.repositories, *uid);
  co_await std::move(reuniting);
}

}  // namespace qv
