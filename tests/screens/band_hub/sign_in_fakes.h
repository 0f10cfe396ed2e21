#pragma once

// The sign-in service as the hub's tests script it, and terms and consent
// records that never finish (so a run that waited on them would hang).

#include "auth/auth_service.h"
#include "auth/sign_in_cancellation.h"
#include "band/terms_acceptance.h"
#include "core/stream.h"
#include "sync/remote/user_document_stores.h"

#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace qv::test {

// Every sign-in, link and code verification is an attempt that waits until
// the test ends it (succeed, fail) or the user cancels it through its
// cancellation; an outcome queued in `next` ends the next attempt at once.
// A success makes its user the current one and announces it. Calls are
// recorded in order: "google", "linkGoogle", "apple", "linkApple",
// "send <address>", "verify <code> <address> [link]", "signOut".
class ScriptedSignInAuth final : public AuthService {
 public:
  using Outcome = std::variant<AuthUser, std::exception_ptr>;

  std::optional<AuthUser> currentUser() const override { return user; }
  Stream<std::optional<AuthUser>> authStateChanges() const override { return states.stream(); }
  QCoro::Task<std::optional<QString>> getIdToken() override;
  bool hasUnprovenRestoredSession() const override { return false; }
  QCoro::Task<AuthUser> signInWithGoogle(SignInCancellation* cancellation) override;
  QCoro::Task<AuthUser> linkGoogleAccount(SignInCancellation* cancellation) override;
  QCoro::Task<AuthUser> signInWithApple(SignInCancellation* cancellation) override;
  QCoro::Task<AuthUser> linkAppleAccount(SignInCancellation* cancellation) override;
  // Waits on `sendHold` while one is set, then fails with the front of
  // `sendFailures` while there is one.
  QCoro::Task<> sendEmailSignInCode(QString email) override;
  QCoro::Task<AuthUser> verifyEmailSignInCode(QString code, QString email, bool linkGuest) override;
  QCoro::Task<AuthUser> signInAnonymously() override;
  QCoro::Task<> discardAnonymousIdentity(QString uid) override;
  QCoro::Task<ReauthResult> reauthenticate(SignInCancellation*, EmailCodePrompt, bool) override;
  QCoro::Task<> signOut() override;

  // Ends the open attempt.
  void succeed(AuthUser signedIn);
  void fail(std::exception_ptr error);
  bool attemptOpen() const;
  // The open attempt's cancellation (null for a code verification).
  SignInCancellation* cancellation() const;
  // Makes `next` the current user and announces it.
  void send(std::optional<AuthUser> next);

  std::optional<AuthUser> user;
  mutable StreamController<std::optional<AuthUser>> states;
  QStringList calls;
  std::deque<Outcome> next;
  std::deque<std::exception_ptr> sendFailures;
  // While set (and started), a send waits until it is finished.
  std::shared_ptr<QPromise<void>> sendHold;
  // The ID token of the current user's uid; unset: "token-of-" + uid.
  std::function<QString(const QString& uid)> tokenFor;

 private:
  struct Attempt {
    QPointer<SignInCancellation> cancellation;
    std::optional<Outcome> outcome;
    std::shared_ptr<QPromise<void>> done = std::make_shared<QPromise<void>>();
  };
  QCoro::Task<AuthUser> attempt(QString call, SignInCancellation* cancellation);
  static void end(const std::shared_ptr<Attempt>& attempt, Outcome outcome);

  std::shared_ptr<Attempt> open_;
};

// Records "terms: record (<uid>)" into `calls` and finishes only on
// release().
class HeldTermsAcceptance final : public TermsAcceptance {
 public:
  HeldTermsAcceptance() : TermsAcceptance(nullptr, {}) {}
  QCoro::Task<> record(std::optional<QString> uid) override;
  // Finishes every held call (their ends run on the event loop).
  void release();
  QStringList calls;

 private:
  std::vector<std::shared_ptr<QPromise<void>>> held_;
};

// Records "consent: <uid> yes|no" into `calls` and finishes only on
// release(); reads answer `stored`.
class HeldConsentStore final : public MarketingConsentStore {
 public:
  QCoro::Task<std::optional<bool>> readOptIn(QString uid) override;
  QCoro::Task<bool> readOffersConsent(QString uid) override;
  QCoro::Task<> recordOptIn(bool optIn, QString uid) override;
  void release();
  QStringList calls;
  std::optional<bool> stored;

 private:
  std::vector<std::shared_ptr<QPromise<void>>> held_;
};

}  // namespace qv::test
