// The manager's shared state and steps: tokens, unsynced marks, the own
// membership, server facts and the active band.
#include "band/band_manager_service.h"

#include "auth/auth_service.h"
#include "auth/await_cancelable.h"
#include "band/active_band_controller.h"
#include "band/band_manager_steps.h"
#include "band/local_band_merge_offer.h"
#include "band_service/join_api_client.h"
#include "core/clock.h"
#include "core/first_value.h"
#include "core/log.h"
#include "core/shared_result.h"
#include "records/local_identity.h"
#include "repositories/band_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "sync/active_sync_controller.h"

#include <qcoro/qcorofuture.h>

namespace qv {

// Holds the steps that band operations share and the state that keeps overlapping calls in order.
// A token request can fall back to one Google sign-in that concurrent callers await together, and
// answers to band list requests are numbered so that a late one cannot replace a newer one.
// Unsynced marks and the active band are written to the settings before their in-memory values
// change, so a failed write leaves memory as it was. Automatic choices of the active band also
// compare a selection generation, and give way if the selection changed while they were waiting.
JoinLocalPhaseException::JoinLocalPhaseException(std::exception_ptr cause, std::source_location where)
    : QvError(QStringLiteral("You joined the band, but this device couldn't finish saving it. Tap Join again with the "
                             "same code."),
              where),
      cause_(std::move(cause)) {}

// Accepts 1 to 128 UTF-16 units without slashes, backslashes, two dots in a row or control
// characters. "a.b" passes, while "a..b" and an id containing a line break do not. joinBand
// applies it to the server's answer before a local row is written.
bool isUsableBandId(const QString& bandId) {
  if (bandId.isEmpty() || bandId.size() > 128) return false;
  if (bandId.contains(u'/') || bandId.contains(u'\\') || bandId.contains(QStringLiteral(".."))) return false;
  return std::none_of(bandId.begin(), bandId.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// Shortens a uid for log lines: "abcdefgh" becomes "...cdefgh". A uid of six characters or fewer
// is returned whole, and a missing one reads "none".
QString redactUid(const std::optional<QString>& uid) {
  if (!uid) return QStringLiteral("none");
  if (uid->size() > 6) return QStringLiteral("...") + uid->right(6);
  return *uid;
}

// Rethrows the stored exception to find out its type, so the pointer must not be null. Handlers
// are tried in order, which is why the specific one with its own text stands before
// std::exception.
QString errorTextOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const JoinApiException& e) {
    return e.text();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

void logBootstrap(const QString& line) { debugLog(QStringLiteral("Band bootstrap: ") + line); }
void logBandFate(const QString& line) { debugLog(QStringLiteral("Band fate: ") + line); }

// The comparison is exact and case-sensitive. Every other text, "Leader" with a capital included,
// becomes a plain Member, so an unknown role never grants more.
MembershipRole roleOfService(const QString& role) {
  if (role == u"leader") return MembershipRole::Leader;
  if (role == u"contributor") return MembershipRole::Contributor;
  return MembershipRole::Member;
}

// timers_ reads in_ because inputs has already been moved from. This relies on in_ being declared
// before timers_ in the class, since members are initialised in declaration order.
DeviceBandManager::DeviceBandManager(BandManagerInputs inputs)
    : in_(std::move(inputs)),
      timers_(in_.timers ? *in_.timers : systemTimers()),
      carryOverFailures_(std::make_shared<CarryOverFailuresController>()) {}

DeviceBandManager::~DeviceBandManager() = default;

std::optional<AuthUser> DeviceBandManager::currentUser() const { return in_.auth->currentUser(); }

std::optional<QString> DeviceBandManager::currentUid() const {
  if (const std::optional<AuthUser> user = currentUser()) return user->uid;
  return std::nullopt;
}

QString DeviceBandManager::attribution() const { return LocalIdentity::instance().updatedBy(); }

// Without an active sync controller there is nothing to stop and the call has no effect;
// resumeBand behaves the same way.
void DeviceBandManager::stopBand(const QString& bandId) const {
  if (in_.activeSync) in_.activeSync->stopActiveBand(bandId);
}

void DeviceBandManager::resumeBand(const QString& bandId) const {
  if (in_.activeSync) in_.activeSync->resumeActiveBand(bandId);
}

QDateTime DeviceBandManager::now() const { return appClock().nowUtc(); }

bool DeviceBandManager::isDeletionPendingFor(const QString& uid) const { return deletionPendingUid_ == uid; }

// --- ID tokens ---------------------------------------------------------------

QCoro::Task<std::optional<QString>> DeviceBandManager::tryGetIdToken() {
  // An error and an expired wait both end as an empty result, so callers cannot tell them from
  // having no token. That lets tokenOrRecover decide on recovery without handling exceptions from
  // this step.
  try {
    QCoro::Task<std::optional<QString>> waiting =
        awaitCancelable(in_.auth->getIdToken(), nullptr, kBandIdTokenWait, timers_);
    co_return co_await std::move(waiting);
  } catch (...) {
    co_return std::nullopt;
  }
}

// Lets callers share one Google sign-in: the first starts it and those that come while it runs
// await the same future. Success and failure both clear the member, so a later call starts a new
// attempt.
QCoro::Task<> DeviceBandManager::recoverSignIn() {
  if (!recoveringSignIn_) {
    // The auth service is passed as an argument and not captured. Arguments are kept in the
    // coroutine's own frame, while captures would belong to the temporary lambda, which is
    // destroyed while the sign-in is still running.
    recoveringSignIn_ = shareTask([](std::shared_ptr<AuthService> auth) -> QCoro::Task<> {
      QCoro::Task<AuthUser> signingIn = auth->signInWithGoogle(nullptr);
      co_await std::move(signingIn);
    }(in_.auth));
  }
  // A copy is awaited because another waiter may reset the member while this one is suspended.
  const QFuture<void> recovering = *recoveringSignIn_;
  try {
    co_await recovering;
  } catch (...) {
    recoveringSignIn_.reset();
    throw;
  }
  recoveringSignIn_.reset();
}

// Tries for a token, recovers the sign-in if there is none, and tries once more. Only a user
// signed in with Google is recovered; a guest or a missing user gets an empty result without a
// dialog.
QCoro::Task<std::optional<QString>> DeviceBandManager::tokenOrRecover(
    std::optional<std::chrono::milliseconds> recoveryLimit) {
  QCoro::Task<std::optional<QString>> first = tryGetIdToken();
  std::optional<QString> token = co_await std::move(first);
  if (token) co_return token;
  const std::optional<AuthUser> user = currentUser();
  if (!user || user->isAnonymous || !user->signedInWithGoogle) co_return std::nullopt;
  // With a limit, the wait for the sign-in is cut off and the resulting exception reaches the
  // caller. Without one it lasts as long as the sign-in does.
  if (recoveryLimit) {
    QCoro::Task<> recovering = awaitCancelable(recoverSignIn(), nullptr, *recoveryLimit, timers_);
    co_await std::move(recovering);
  } else {
    QCoro::Task<> recovering = recoverSignIn();
    co_await std::move(recovering);
  }
  QCoro::Task<std::optional<QString>> again = tryGetIdToken();
  co_return co_await std::move(again);
}

// Turns a missing token into a StateError. Exceptions from the recovery sign-in pass through
// unchanged, so callers can meet either.
QCoro::Task<QString> DeviceBandManager::requireIdToken(std::optional<std::chrono::milliseconds> recoveryLimit) {
  QCoro::Task<std::optional<QString>> getting = tokenOrRecover(recoveryLimit);
  const std::optional<QString> token = co_await std::move(getting);
  if (!token) throw StateError(QStringLiteral("Not signed in"));
  co_return *token;
}

// --- Band rows ---------------------------------------------------------------

QCoro::Task<QList<Band>> DeviceBandManager::localBands() const {
  QCoro::Task<QList<Band>> reading = firstValueOf(in_.repositories->bands().watchAll());
  co_return co_await std::move(reading);
}

// An empty optional means that the answer was stale; an empty list means that the server named no
// bands. Callers must keep the two apart.
QCoro::Task<std::optional<QList<ServerBandEntry>>> DeviceBandManager::fetchMyBands(QString idToken) {
  const qint64 n = ++bandListRequestsSent_;
  QCoro::Task<QList<ServerBandEntry>> asking = in_.bandService->myBands(std::move(idToken));
  QList<ServerBandEntry> bands = co_await std::move(asking);
  // Only an answer to a later request than the last applied one counts. If request 2 is answered
  // first, the mark stands at 2 and the answer to request 1 is dropped; if they arrive in order,
  // both are applied. A request that throws leaves the mark alone.
  if (bandListResponsesApplied_ < n) {
    bandListResponsesApplied_ = n;
    co_return bands;
  }
  logBootstrap(QStringLiteral("dropped stale /v1/me/bands response - request %1 lost to a later-sent one (%2)")
                   .arg(n)
                   .arg(bandListResponsesApplied_));
  co_return std::nullopt;
}

// Writes the row only if the code, name or logo revision really differs, and otherwise returns the
// band as it came. A missing or blank name and a missing logo revision mean no news, but a blank
// code would count as a change, so a caller without a new code passes the row's own.
QCoro::Task<Band> DeviceBandManager::refreshServerFacts(Band band, QString code, std::optional<QString> name,
                                                        std::optional<qint64> logoRev) {
  const QString newCode = code.trimmed().toUpper();
  const QString newName = name.value_or(QString()).trimmed();
  const bool codeChanged = newCode != band.bandCode;
  const bool nameChanged = !newName.isEmpty() && newName != band.name;
  const bool logoChanged = logoRev.has_value() && logoRev != band.logoRev;
  if (!codeChanged && !nameChanged && !logoChanged) co_return band;
  if (logoChanged && in_.logoFiles.removeBandFiles) {
    // A revision of 1 or more is the one whose files are kept, so 3 keeps 3. For 0 nothing is
    // named to keep.
    const std::optional<qint64> keep = *logoRev >= 1 ? logoRev : std::nullopt;
    // Runs detached, so the row update does not wait for the files to be removed.
    runDetached(QStringLiteral("Band logo files removal"), in_.logoFiles.removeBandFiles(band.id, keep));
  }
  Band changed = band;
  if (codeChanged) changed.bandCode = newCode;
  if (nameChanged) changed.name = newName;
  if (logoChanged) changed.logoRev = logoRev;
  changed.updatedBy = attribution();
  QCoro::Task<Band> updating = in_.repositories->bands().update(changed);
  co_return co_await std::move(updating);
}

// Keeps the own membership in step with the given name and role: a matching row is left alone, a
// differing one is updated, and a missing one is created. A repeated call with the same values, as
// in a retried join, therefore adds no second row. Without a signed-in user nothing is written.
QCoro::Task<> DeviceBandManager::upsertOwnMembership(QString bandId, QString displayName, MembershipRole role) {
  const std::optional<QString> uid = currentUid();
  if (!uid) co_return;
  QCoro::Task<QList<Membership>> reading = in_.repositories->memberships().getAll(bandId);
  const QList<Membership> memberships = co_await std::move(reading);
  for (const Membership& m : memberships) {
    if (m.userId != *uid) continue;
    if (m.role == role && m.displayName == displayName) co_return;
    Membership changed = m.copyWith({.displayName = displayName, .role = role, .updatedBy = attribution()});
    QCoro::Task<Membership> updating = in_.repositories->memberships().update(changed);
    co_await std::move(updating);
    co_return;
  }
  QCoro::Task<Membership> creating = in_.repositories->memberships().create(NewMembership{
      .bandId = bandId, .userId = *uid, .displayName = displayName, .role = role, .updatedBy = attribution()});
  co_await std::move(creating);
}

// Prefers a name already used in one of the local bands, taking the first that is not empty. After
// that come the account's display name and its email address, and the result is empty if none of
// them exists.
QCoro::Task<QString> DeviceBandManager::bootstrapDisplayName() {
  const std::optional<AuthUser> user = currentUser();
  if (user) {
    QCoro::Task<QList<Band>> reading = localBands();
    const QList<Band> bands = co_await std::move(reading);
    for (const Band& band : bands) {
      QCoro::Task<QList<Membership>> readingMembers = in_.repositories->memberships().getAll(band.id);
      const QList<Membership> memberships = co_await std::move(readingMembers);
      for (const Membership& m : memberships) {
        if (m.userId == user->uid && !m.displayName.isEmpty()) co_return m.displayName;
      }
    }
    if (user->displayName && !user->displayName->isEmpty()) co_return *user->displayName;
    if (user->email) co_return *user->email;
  }
  co_return QString();
}

// --- Unsynced marks ----------------------------------------------------------

QCoro::Task<> DeviceBandManager::writeUnsynced(BandIdSet ids) {
  // The list is saved before it is published. If the write throws, memory still holds the previous
  // list.
  QCoro::Task<> writing =
      in_.repositories->settings().set(QStringView(kUnsyncedBandIdsKey).toString(), writeBandIdList(ids));
  co_await std::move(writing);
  in_.unsyncedBands->setValue(std::move(ids));
}

QCoro::Task<> DeviceBandManager::markUnsynced(QString bandId) {
  if (in_.unsyncedBands->contains(bandId)) co_return;
  BandIdSet ids = in_.unsyncedBands->value();
  ids.append(bandId);
  co_await writeUnsynced(std::move(ids));
}

// Removes just the mark and does not resume sync, which suits a band that is being left.
// clearUnsynced is the counterpart for a band that stays.
QCoro::Task<> DeviceBandManager::dropUnsyncedMark(QString bandId) {
  if (!in_.unsyncedBands->contains(bandId)) co_return;
  BandIdSet ids = in_.unsyncedBands->value();
  ids.removeAll(bandId);
  co_await writeUnsynced(std::move(ids));
}

// Returns a band to normal syncing. The carry-over flag and the deleted mark are cleared even if
// the band was not marked unsynced, so the early return comes after them.
QCoro::Task<> DeviceBandManager::clearUnsynced(QString bandId) {
  carryOverFailures_->unflag(bandId);
  QCoro::Task<> clearing = in_.deletedBands->clearDeleted(bandId);
  co_await std::move(clearing);
  if (!in_.unsyncedBands->contains(bandId)) co_return;
  BandIdSet ids = in_.unsyncedBands->value();
  ids.removeAll(bandId);
  co_await writeUnsynced(std::move(ids));
  // Comes after the mark is gone from both settings and memory, so that sync does not start on a
  // band still listed as unsynced. Without a user it is not resumed.
  if (currentUser()) resumeBand(bandId);
}

// A server-backed band that carries the unsynced mark also counts as local, so renameBand changes
// it without a request.
bool DeviceBandManager::isLocalOnly(const Band& band) const {
  return !isServerBacked(band) || in_.unsyncedBands->contains(band.id);
}

// --- Active band -------------------------------------------------------------

QCoro::Task<std::optional<QString>> DeviceBandManager::activeBandIdAmong(QList<Band> bands) const {
  // The selection in memory comes first, and the stored setting is read only if memory has none.
  // An id that is not among the given bands falls back to the first one: with bands A and B and a
  // stored C, the result is A.
  std::optional<QString> id = in_.activeBand->value();
  if (!id) {
    QCoro::Task<std::optional<QString>> reading =
        in_.repositories->settings().get(QStringView(kActiveBandIdKey).toString());
    id = co_await std::move(reading);
  }
  if (id && std::any_of(bands.begin(), bands.end(), [&](const Band& b) { return b.id == *id; })) co_return id;
  if (bands.isEmpty()) co_return std::nullopt;
  co_return bands.first().id;
}

// Uses the same fallback, so the first local band counts as active when no valid selection exists.
// Without local bands the result is false.
QCoro::Task<bool> DeviceBandManager::isActiveBand(Band band) const {
  QCoro::Task<QList<Band>> reading = localBands();
  QCoro::Task<std::optional<QString>> choosing = activeBandIdAmong(co_await std::move(reading));
  co_return co_await std::move(choosing) == band.id;
}

// Writes settings only; the caller changes the selection in memory afterwards. When the first-run
// default is retired too, both entries go into one setAll call.
QCoro::Task<> DeviceBandManager::writeActiveBand(QString bandId, bool retireFirstRunDefault) {
  if (retireFirstRunDefault) {
    SettingsMap entries;
    entries.set(QStringView(kActiveBandIdKey).toString(), bandId);
    entries.set(QStringView(kFirstRunDefaultBandIdKey).toString(), QString());
    QCoro::Task<> writing = in_.repositories->settings().setAll(std::move(entries));
    co_await std::move(writing);
  } else {
    QCoro::Task<> writing = in_.repositories->settings().set(QStringView(kActiveBandIdKey).toString(), bandId);
    co_await std::move(writing);
  }
}

// Picks a band without asking the user. The first local band that is no longer pristine wins, then
// the cloud band with the most songs, and finally the first band in the list.
QCoro::Task<> DeviceBandManager::activateAndPersist(QList<Band> bands, bool retireFirstRunDefault) {
  if (bands.isEmpty()) co_return;
  // Taken before the first await and compared again just before the write. If the selection
  // changed in between, this automatic choice is dropped.
  const qint64 generation = in_.activeBand->selectionGeneration();
  std::optional<QString> chosen;
  for (const Band& band : bands) {
    if (isServerBacked(band)) continue;
    QCoro::Task<bool> testing = bandIsPristine(band.id, *in_.repositories);
    if (!co_await std::move(testing)) {
      chosen = band.id;
      break;
    }
  }
  if (!chosen) {
    QList<Band> cloud;
    for (const Band& band : bands) {
      if (isServerBacked(band)) cloud << band;
    }
    if (cloud.size() == 1) chosen = cloud.first().id;
    if (cloud.size() >= 2) {
      qint64 most = -1;
      for (const Band& band : cloud) {
        QCoro::Task<qint64> counting = firstValueOf(in_.repositories->songs().watchActiveCount(band.id));
        const qint64 songs = co_await std::move(counting);
        // The strict comparison keeps the earlier band on a tie: with 4, 7 and 7 songs the second
        // is chosen. Starting at -1 lets a band with no songs be chosen as well.
        if (songs > most) {
          most = songs;
          chosen = band.id;
        }
      }
    }
  }
  if (!chosen) chosen = bands.first().id;
  if (in_.activeBand->selectionGeneration() != generation) co_return;
  QCoro::Task<> writing = writeActiveBand(*chosen, retireFirstRunDefault);
  co_await std::move(writing);
  if (retireFirstRunDefault) {
    ActiveBandController adopted(*chosen);
    in_.activeBand->restoreSelection(adopted);
  } else {
    in_.activeBand->setValue(*chosen);
  }
}

// With no bands left, neither the stored id nor the selection in memory is touched here.
QCoro::Task<> DeviceBandManager::promoteActiveBandAfterRemoval() {
  QCoro::Task<QList<Band>> reading = localBands();
  const QList<Band> bands = co_await std::move(reading);
  if (!bands.isEmpty()) co_await activateAndPersist(bands);
}

// Stores the new band id and then selects it, as one unit that the exit guard can run if there is
// one. The selection is inside the closure so that it follows a successful write on both paths.
QCoro::Task<> DeviceBandManager::switchTo(QString bandId) {
  const auto write = [this, bandId]() -> QCoro::Task<> {
    QCoro::Task<> writing = writeActiveBand(bandId, true);
    co_await std::move(writing);
    in_.activeBand->choose(bandId);
  };
  if (in_.exitGuard) {
    QCoro::Task<> guarded = in_.exitGuard(QStringLiteral("band switch settings write"), write);
    co_await std::move(guarded);
  } else {
    // The closure is a local that lives until this await ends. That matters because a coroutine
    // lambda reads its captures from the closure object after it resumes.
    QCoro::Task<> writing = write();
    co_await std::move(writing);
  }
}

// Brings the selection in line with settings and bands that were replaced underneath it. A stored
// id that matches a local band is taken over, otherwise a band is chosen and saved, and with no
// bands at all the selection is cleared.
QCoro::Task<> DeviceBandManager::reconcileActiveBandAfterRestore() {
  const qint64 generation = in_.activeBand->selectionGeneration();
  QCoro::Task<std::unique_ptr<ActiveBandController>> loading = ActiveBandController::load(in_.repositories->settings());
  const std::unique_ptr<ActiveBandController> stored = co_await std::move(loading);
  QCoro::Task<QList<Band>> reading = localBands();
  const QList<Band> bands = co_await std::move(reading);
  // A selection made while the settings and bands were being read wins over the restored one.
  if (in_.activeBand->selectionGeneration() != generation) co_return;
  const std::optional<QString> storedId = stored->value();
  if (storedId && std::any_of(bands.begin(), bands.end(), [&](const Band& b) { return b.id == *storedId; })) {
    in_.activeBand->restoreSelection(*stored);
    co_return;
  }
  if (!bands.isEmpty()) {
    co_await activateAndPersist(bands, true);
    co_return;
  }
  SettingsMap entries;
  entries.set(QStringView(kActiveBandIdKey).toString(), QString());
  entries.set(QStringView(kFirstRunDefaultBandIdKey).toString(), QString());
  QCoro::Task<> writing = in_.repositories->settings().setAll(std::move(entries));
  co_await std::move(writing);
  // Checked a second time because the settings write was awaited, and a band chosen in that time
  // must not be cleared from memory.
  if (in_.activeBand->selectionGeneration() == generation) in_.activeBand->setValue(std::nullopt);
}

}  // namespace qv
