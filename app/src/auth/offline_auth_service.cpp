/*
 * Stands in for cloud sign-in by reporting nobody signed in and refusing each attempt to sign in.
 * The refusals share signInRefusal for their wording, mostly through refuse(), while signing out
 * and discarding an identity succeed without doing anything. Nothing here changes state, so calls
 * may come in any order.
 */
#include "auth/offline_auth_service.h"

namespace qv {

WindowsStaleSessionOffline::WindowsStaleSessionOffline(std::source_location where)
    : QvError(QStringLiteral("Stored sign-in is stale and the token service is unreachable; Firebase is skipped for "
                             "this launch (issue #8427)."),
              where) {}

// The first text is meant for the user, the second for diagnosis. Only the StartedOffline form
// suggests a restart.
AuthException OfflineAuthService::signInRefusal() const {
  if (form_ == Form::StartedOffline) {
    return AuthException(QStringLiteral("Quorvella started offline, so sign-in and sync are paused. Your library, "
                                        "charts and setlists all work. Restart Quorvella when you are back online."),
                         QStringLiteral("Firebase was skipped at startup (issue #8427)."));
  }
  return AuthException(QStringLiteral("Sign-in is unavailable on this device. Everything offline - your library, "
                                      "charts and setlists - still works."),
                       QStringLiteral("Firebase did not initialize during startup."));
}

Stream<std::optional<AuthUser>> OfflineAuthService::authStateChanges() const {
  return Stream<std::optional<AuthUser>>::just(std::nullopt);
}

QCoro::Task<std::optional<QString>> OfflineAuthService::getIdToken() { co_return std::nullopt; }

// The co_return after the throw is never reached, but it makes this a coroutine. The exception is
// therefore stored in the task and surfaces at the caller's co_await, not at the call.
QCoro::Task<AuthUser> OfflineAuthService::refuse() const {
  throw signInRefusal();
  co_return AuthUser{};
}

QCoro::Task<AuthUser> OfflineAuthService::signInWithGoogle(SignInCancellation*) { return refuse(); }

QCoro::Task<AuthUser> OfflineAuthService::linkGoogleAccount(SignInCancellation*) { return refuse(); }

QCoro::Task<AuthUser> OfflineAuthService::signInWithApple(SignInCancellation*) { return refuse(); }

QCoro::Task<AuthUser> OfflineAuthService::linkAppleAccount(SignInCancellation*) { return refuse(); }

// Written out because refuse() yields an AuthUser and this task yields nothing.
QCoro::Task<> OfflineAuthService::sendEmailSignInCode(QString) {
  throw signInRefusal();
  co_return;
}

QCoro::Task<AuthUser> OfflineAuthService::verifyEmailSignInCode(QString, QString, bool) { return refuse(); }

QCoro::Task<AuthUser> OfflineAuthService::signInAnonymously() { return refuse(); }

QCoro::Task<> OfflineAuthService::discardAnonymousIdentity(QString) { co_return; }

QCoro::Task<ReauthResult> OfflineAuthService::reauthenticate(SignInCancellation*, EmailCodePrompt, bool) {
  throw signInRefusal();
  co_return ReauthResult{};
}

// Completes normally, so callers can sign out without first asking which service they hold.
QCoro::Task<> OfflineAuthService::signOut() { co_return; }

}  // namespace qv
