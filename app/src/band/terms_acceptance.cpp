/*
 * Stores an acceptance in the device preferences and then tries to write it to the remote.
 * record() saves the accepted version and time, then the pending keys, and calls flushPending,
 * which queues flushOnce on the chain; auth events and completed syncs queue the same flush later.
 * The pending keys hold one user at a time, so an acceptance recorded for another uid replaces the
 * earlier one.
 */
#include "band/terms_acceptance.h"

#include "auth/auth_service.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "sync/sync_status_controller.h"

namespace qv {
namespace {

QString termsKey(const char16_t* name) { return QStringView(name).toString(); }

// One flush of `uid`; free, so that it holds what it uses however long the
// remote takes.
QCoro::Task<> flushOnce(std::shared_ptr<TermsAcceptanceRemote> remote, PreferencesSource preferences, QString uid) {
  try {
    QCoro::Task<SharedPreferences*> loading = preferences();
    SharedPreferences* stored = co_await std::move(loading);
    if (stored->getString(termsKey(kTermsPendingUidKey)) != uid) co_return;
    // The current version stands in when a uid is pending without a version, as can happen between
    // the two pending writes in record().
    const QString version = stored->getString(termsKey(kTermsPendingVersionKey)).value_or(termsKey(kTermsVersion));
    // A failure here skips the removals below, which is what keeps the acceptance pending.
    QCoro::Task<> writing = remote->write(uid, version);
    co_await std::move(writing);
    // Another user's acceptance recorded meanwhile stays pending.
    if (stored->getString(termsKey(kTermsPendingUidKey)) != uid) co_return;
    // The uid goes first: a version left over without it is ignored by the check above, while a
    // uid left over without its version would cause another write.
    QCoro::Task<bool> removingUid = stored->remove(termsKey(kTermsPendingUidKey));
    co_await std::move(removingUid);
    QCoro::Task<bool> removingVersion = stored->remove(termsKey(kTermsPendingVersionKey));
    co_await std::move(removingVersion);
  } catch (...) {
    debugLog(QStringLiteral("Terms acceptance write failed (") + uid + QStringLiteral("): ") +
             describeException(std::current_exception()));
  }
}

}  // namespace

TermsAcceptance::TermsAcceptance(std::shared_ptr<TermsAcceptanceRemote> remote, PreferencesSource preferences)
    : remote_(std::move(remote)), preferences_(std::move(preferences)) {}

TermsAcceptance::~TermsAcceptance() = default;

QCoro::Task<> TermsAcceptance::record(std::optional<QString> uid) {
  try {
    QCoro::Task<SharedPreferences*> loading = preferences_();
    SharedPreferences* stored = co_await std::move(loading);
    QCoro::Task<bool> writingVersion = stored->setString(termsKey(kTermsAcceptedVersionKey), termsKey(kTermsVersion));
    co_await std::move(writingVersion);
    QCoro::Task<bool> writingTime =
        stored->setString(termsKey(kTermsAcceptedAtKey), appClock().nowUtc().toString(Qt::ISODateWithMs));
    co_await std::move(writingTime);
    // Without a uid the pending keys stay untouched, so an earlier user's unsent acceptance is not
    // lost.
    if (uid) {
      QCoro::Task<bool> writingUid = stored->setString(termsKey(kTermsPendingUidKey), *uid);
      co_await std::move(writingUid);
      QCoro::Task<bool> writingPending = stored->setString(termsKey(kTermsPendingVersionKey), termsKey(kTermsVersion));
      co_await std::move(writingPending);
    }
  } catch (...) {
    debugLog(QStringLiteral("Terms acceptance could not be stored: ") + describeException(std::current_exception()));
    co_return;
  }
  if (!uid) co_return;
  QCoro::Task<> flushing = flushPending(*uid);
  co_await std::move(flushing);
}

QCoro::Task<> TermsAcceptance::flushPending(QString uid) {
  if (!remote_) return completedTask();
  // The action captures copies rather than this, so a flush waiting in the chain does not depend
  // on the members.
  return flushChain_.run<void>(
      [remote = remote_, preferences = preferences_, uid] { return flushOnce(remote, preferences, uid); });
}

void TermsAcceptance::flushInBackground(const QString& uid) {
  runDetached(QStringLiteral("Terms acceptance flush"), flushPending(uid));
}

void TermsAcceptance::retryPendingOn(std::shared_ptr<AuthService> auth,
                                     std::shared_ptr<SyncStatusController> syncStatus) {
  authStates_ = auth->authStateChanges().listen([this](const std::optional<AuthUser>& user) {
    if (user && !user->isAnonymous) flushInBackground(user->uid);
  });
  // Without a status controller only the auth events cause retries.
  if (!syncStatus) return;
  // The controller lives for the process; its destruction would end the
  // connection anyway.
  const SyncStatusController* status = syncStatus.get();
  QObject::connect(status, &SyncStatusController::changed, &receiver_, [this, status, auth] {
    const std::optional<QDateTime>& synced = status->lastSyncedAt();
    // changed() may come several times for one sync. Idle with 10:00 flushes once, a second event
    // with 10:00 does nothing, and idle with 10:05 flushes again.
    if (status->phase() != SyncPhase::idle || !synced || synced == lastSyncedAtSeen_) return;
    // Noted before the user is checked, so a sync that ended for a guest is not used again after
    // sign-in; the auth event covers that case.
    lastSyncedAtSeen_ = synced;
    const std::optional<AuthUser> user = auth->currentUser();
    if (user && !user->isAnonymous) flushInBackground(user->uid);
  });
}

}  // namespace qv
