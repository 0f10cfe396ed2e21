/*
 * Mirrors each sign-in event into the local identity at once, then starts detached repository work
 * if there is a user. The listener hands afterSignIn the uid from before the event, and that value
 * decides which of the data fixes run.
 */
#include "band/identity_sync.h"

#include "auth/auth_service.h"
#include "band/note_ownership.h"
#include "core/background_task.h"
#include "records/local_identity.h"
#include "repositories/repositories.h"

namespace qv {

namespace {

// The attribution every write carries before the first sign-in.
const QString kLocalUser = QStringLiteral("local-user");

QCoro::Task<> afterSignIn(std::shared_ptr<const Repositories> repositories, AuthUser user,
                          std::optional<QString> previousUid) {
  // Only a sign-in from no uid rewrites the attribution; switching from one account to another
  // leaves it alone.
  if (!previousUid) {
    QCoro::Task<> migrating = repositories->migrateAttribution(kLocalUser, user.uid);
    co_await std::move(migrating);
  }
  QCoro::Task<> remembering = rememberDeviceIdentity(repositories->settings(), user.isAnonymous, user.uid);
  co_await std::move(remembering);
  // An empty previous uid also differs from the new one, so a first sign-in passes, while a
  // repeated event for the same uid does not.
  if (previousUid != user.uid) {
    QCoro::Task<qint64> reuniting = reuniteQuarantinedNotes(*repositories, user.uid);
    co_await std::move(reuniting);
  }
}

}  // namespace

Subscription syncIdentityToAuth(const AuthService& auth, std::shared_ptr<const Repositories> repositories,
                                LocalIdentity& identity) {
  return auth.authStateChanges().listen(
      [repositories = std::move(repositories), &identity](const std::optional<AuthUser>& user) {
        // Must be read before setUid below overwrites it.
        const std::optional<QString> previousUid = identity.uid();
        identity.setIsAnonymous(user && user->isAnonymous);
        identity.setUid(user ? std::optional<QString>(user->uid) : std::nullopt);
        identity.markAuthResolved();
        if (user) runDetached(QStringLiteral("Identity sync"), afterSignIn(repositories, *user, previousUid));
      });
}

}  // namespace qv
