#pragma once

#include "auth/auth_service.h"

namespace qv {

// Thrown by the cloud start when a stored sign-in is stale and the token
// service cannot be reached; the application then starts offline. message()
// says why. (The name is kept from the platform where the guard began; it
// guards the Secret Service session here.)
class WindowsStaleSessionOffline : public QvError {
 public:
  // With the wording the start-up prints.
  WindowsStaleSessionOffline(std::source_location where = std::source_location::current());
  explicit WindowsStaleSessionOffline(QString message, std::source_location where = std::source_location::current())
      : QvError(std::move(message), where) {}
};

// The auth service when the cloud app did not start: nobody is signed in for
// the life of the process, no token is handed out, and every sign-in, link,
// e-mail code and re-authentication fails (asynchronously, as the task's
// failure) with an AuthException whose wording depends on why the cloud is
// missing. Immutable. UI thread.
class OfflineAuthService final : public AuthService {
 public:
  enum class Form {
    StartedOffline,  // a stale session could not be refreshed at start
    Unavailable,     // the cloud could not be started at all
  };

  explicit OfflineAuthService(Form form) : form_(form) {}

  Form form() const { return form_; }
  // What every sign-in answers in this form.
  AuthException signInRefusal() const;

  std::optional<AuthUser> currentUser() const override { return std::nullopt; }
  // A fresh stream per call: none once, then done.
  Stream<std::optional<AuthUser>> authStateChanges() const override;
  QCoro::Task<std::optional<QString>> getIdToken() override;
  bool hasUnprovenRestoredSession() const override { return false; }
  QCoro::Task<AuthUser> signInWithGoogle(SignInCancellation* cancellation) override;
  QCoro::Task<AuthUser> linkGoogleAccount(SignInCancellation* cancellation) override;
  QCoro::Task<AuthUser> signInWithApple(SignInCancellation* cancellation) override;
  QCoro::Task<AuthUser> linkAppleAccount(SignInCancellation* cancellation) override;
  QCoro::Task<> sendEmailSignInCode(QString email) override;
  QCoro::Task<AuthUser> verifyEmailSignInCode(QString code, QString email, bool linkGuest) override;
  QCoro::Task<AuthUser> signInAnonymously() override;
  // Nothing to discard.
  QCoro::Task<> discardAnonymousIdentity(QString uid) override;
  QCoro::Task<ReauthResult> reauthenticate(SignInCancellation* cancellation, EmailCodePrompt prompt,
                                           bool forceChallenge) override;
  // Nothing to sign out of.
  QCoro::Task<> signOut() override;

 private:
  QCoro::Task<AuthUser> refuse() const;

  Form form_;
};

}  // namespace qv
