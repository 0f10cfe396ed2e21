/*
 * Presents the sign-in service to the purge by forwarding calls and reducing users to a yes or no.
 * The concrete service type is found by dynamic_cast, as AuthService is used here only for its
 * general calls.
 */
#include "auth/session_purge_auth_adapter.h"

#include "auth/firebase_auth_service.h"
#include "auth/offline_auth_service.h"

namespace qv {

bool SessionPurgeAuthAdapter::isOffline() const { return dynamic_cast<const OfflineAuthService*>(auth_.get()); }

QString SessionPurgeAuthAdapter::appName() const {
  // Any service other than the Firebase one, not just the offline one, yields "none".
  if (const auto* firebase = dynamic_cast<const FirebaseAuthService*>(auth_.get())) return firebase->firebaseAppName();
  return QStringLiteral("none");
}

bool SessionPurgeAuthAdapter::hasCurrentUser() const { return auth_->currentUser().has_value(); }

Stream<bool> SessionPurgeAuthAdapter::signedInChanges() const {
  return auth_->authStateChanges().map([](const std::optional<AuthUser>& user) { return user.has_value(); });
}

QCoro::Task<> SessionPurgeAuthAdapter::signOut() { return auth_->signOut(); }

}  // namespace qv
