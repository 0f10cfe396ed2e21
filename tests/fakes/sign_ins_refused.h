#pragma once

#include "auth/auth_service.h"

namespace qv::test {

// The base of test auth services that script only who is signed in and the
// tokens: every sign-in, link, e-mail code and re-authentication fails with
// StateError, a guest discard does nothing, and no session is restored.
// Header-only, so that any test can derive from it without another library.
class SignInsRefused : public AuthService {
 public:
  bool hasUnprovenRestoredSession() const override { return false; }
  QCoro::Task<AuthUser> signInWithGoogle(SignInCancellation*) override { return refused(); }
  QCoro::Task<AuthUser> linkGoogleAccount(SignInCancellation*) override { return refused(); }
  QCoro::Task<AuthUser> signInWithApple(SignInCancellation*) override { return refused(); }
  QCoro::Task<AuthUser> linkAppleAccount(SignInCancellation*) override { return refused(); }
  QCoro::Task<> sendEmailSignInCode(QString) override {
    throw StateError(QStringLiteral("this test signs nobody in"));
    co_return;
  }
  QCoro::Task<AuthUser> verifyEmailSignInCode(QString, QString, bool) override { return refused(); }
  QCoro::Task<AuthUser> signInAnonymously() override { return refused(); }
  QCoro::Task<> discardAnonymousIdentity(QString) override { co_return; }
  QCoro::Task<ReauthResult> reauthenticate(SignInCancellation*, EmailCodePrompt, bool) override {
    throw StateError(QStringLiteral("this test signs nobody in"));
    co_return ReauthResult{};
  }

 private:
  static QCoro::Task<AuthUser> refused() {
    throw StateError(QStringLiteral("this test signs nobody in"));
    co_return AuthUser{};
  }
};

}  // namespace qv::test
