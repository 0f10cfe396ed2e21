#pragma once

#include "core/errors.h"
#include "core/stream.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class SignInCancellation;

// The provider ids recorded for a completed sign-in.
inline constexpr char16_t kGoogleProviderId[] = u"google.com";
inline constexpr char16_t kAppleProviderId[] = u"apple.com";
inline constexpr char16_t kPasswordProviderId[] = u"password";  // an e-mail code, redeemed as a custom token
inline constexpr char16_t kAnonymousProviderId[] = u"anonymous";

// The signed-in user. Signed out is the absence of a user, never a special
// value. Final, so that no subtype can compare equal to a plain user.
struct AuthUser final {
  QString uid;  // never empty for a signed-in user
  bool isAnonymous = false;
  std::optional<QString> displayName{};
  std::optional<QString> email{};
  std::optional<QString> photoUrl{};
  bool signedInWithGoogle = false;
  friend bool operator==(const AuthUser&, const AuthUser&) = default;
};

// Combines the six fields in the order of declaration.
size_t qHash(const AuthUser& user, size_t seed = 0) noexcept;

// A refused or failed sign-in. message() is what the user reads; detail() is
// the technical text a screen may show in a details expander.
class AuthException : public QvError {
 public:
  explicit AuthException(QString message, std::optional<QString> detail = std::nullopt,
                         std::source_location where = std::source_location::current())
      : QvError(std::move(message), where), detail_(std::move(detail)) {}
  const std::optional<QString>& detail() const noexcept { return detail_; }

 private:
  std::optional<QString> detail_;
};

// Re-authentication of an account linked to Apple, which this platform cannot
// complete (there is no native Sign in with Apple here to revoke with).
class AppleRevocationUnavailable : public AuthException {
 public:
  explicit AppleRevocationUnavailable(std::source_location where = std::source_location::current());
};

// Re-authentication resolved to another account than the signed-in one.
class ReauthAccountMismatch : public QvError {
 public:
  explicit ReauthAccountMismatch(QString detail, std::source_location where = std::source_location::current());
  const QString& detail() const noexcept { return detail_; }

 private:
  QString detail_;
};

// The user cancelled a sign-in, or a step of it ran out of time (timedOut).
class SignInCancelledException : public QvError {
 public:
  explicit SignInCancelledException(bool timedOut, std::source_location where = std::source_location::current());
  bool timedOut() const noexcept { return timedOut_; }

 private:
  bool timedOut_;
};

// What a re-authentication proved. appleAuthorizationCode is always none on
// this platform.
struct ReauthResult {
  std::optional<QString> appleAuthorizationCode;
  QString uid;
  friend bool operator==(const ReauthResult&, const ReauthResult&) = default;
};

// Asks the user for an e-mail code: given the address and the previous
// attempt's error text (none on the first ask), the typed code, or none when
// the user gives up.
using EmailCodePrompt =
    std::function<QCoro::Task<std::optional<QString>>(QString email, std::optional<QString> previousError)>;

// The sign-in service every part of the application uses; exactly one lives
// for the process.
//
// Every failure of a Google, Apple or e-mail-code sign-in, a link or a
// re-authentication reaches the caller as an AuthException (or subtype), a
// SignInCancelledException or a ReauthAccountMismatch. signInAnonymously,
// getIdToken and signOut pass the backend's own errors on unchanged. A
// `cancellation` may be null; when given it must outlive the call.
//
// Thread: the UI thread.
class AuthService {
 public:
  virtual ~AuthService() = default;
  // The signed-in user, or none.
  virtual std::optional<AuthUser> currentUser() const = 0;
  // A new stream for every call: the current state first, then every
  // sign-in, sign-out and identity change (repeats possible). An unlistened
  // stream subscribes to nothing.
  virtual Stream<std::optional<AuthUser>> authStateChanges() const = 0;
  // The current user's ID token text, or none when signed out. Never forces
  // a refresh: the service decides whether a cached token is still good.
  virtual QCoro::Task<std::optional<QString>> getIdToken() = 0;
  // Whether the current session was restored from storage at start and
  // nothing in this process has proven it yet (a fresh token or a completed
  // sign-in).
  virtual bool hasUnprovenRestoredSession() const = 0;

  virtual QCoro::Task<AuthUser> signInWithGoogle(SignInCancellation* cancellation) = 0;
  // Attaches Google to the current account; signs in with Google when nobody
  // is signed in.
  virtual QCoro::Task<AuthUser> linkGoogleAccount(SignInCancellation* cancellation) = 0;
  virtual QCoro::Task<AuthUser> signInWithApple(SignInCancellation* cancellation) = 0;
  virtual QCoro::Task<AuthUser> linkAppleAccount(SignInCancellation* cancellation) = 0;
  // Asks the e-mail-code service to send a code to `email`.
  virtual QCoro::Task<> sendEmailSignInCode(QString email) = 0;
  // Redeems `code` and signs in to the account it names; with `linkGuest`
  // and a guest signed in, the guest's ID token goes along with the code.
  virtual QCoro::Task<AuthUser> verifyEmailSignInCode(QString code, QString email, bool linkGuest) = 0;
  // Creates a guest identity.
  virtual QCoro::Task<AuthUser> signInAnonymously() = 0;
  // Deletes the guest `uid` if it is still the signed-in guest, then signs
  // out; does nothing for any other uid.
  virtual QCoro::Task<> discardAnonymousIdentity(QString uid) = 0;
  // Proves the current user again before a destructive step.
  virtual QCoro::Task<ReauthResult> reauthenticate(SignInCancellation* cancellation, EmailCodePrompt prompt,
                                                   bool forceChallenge) = 0;
  // Signs out and announces the signed-out state.
  virtual QCoro::Task<> signOut() = 0;
};

}  // namespace qv
