#pragma once

// Our own client of Firebase Auth over its public REST API (identity toolkit
// v1 and the secure token service), standing in for the Firebase Auth
// desktop SDK, which this platform lacks. It keeps one signed-in session per
// app name, hands out ID tokens, and keeps the session in a SessionVault (the
// Secret Service through the host, or memory only).
//
// States:
//
//   signedOut --signInWithCredential / signInWithCustomToken / signInAnonymously
//             / restore of a stored session--> signedIn
//   signedIn  --link / reauthenticate / updateDisplayName / token refresh--> signedIn
//   signedIn  --signOut / deleteUser / a refresh refused as INVALID_REFRESH_TOKEN,
//               TOKEN_EXPIRED or USER_DISABLED--> signedOut
//
// Tokens: the cached ID token is handed out until it is within 5 minutes of
// its "exp" (our choice: long enough for a call that starts now to finish
// with a valid token); then, or on a forced refresh, the refresh token buys a
// new one. Neither token is ever logged.
//
// Thread: the UI thread. The backend must outlive its tasks.

#include "auth/identity_toolkit_client.h"
#include "core/errors.h"
#include "core/stream.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qv {

class OneShotTimers;

// How early before its expiry a cached ID token is replaced.
inline constexpr std::chrono::milliseconds kIdTokenRefreshMargin{5 * 60 * 1000};

// A provider's credential as the identity toolkit's "signInWithIdp" takes it.
struct IdpCredential {
  QString providerId;                 // "google.com" or "apple.com"
  QString idToken;                    // the provider's ID token
  std::optional<QString> rawNonce{};  // Apple only
  // "id_token=<token>[&nonce=<raw nonce>]&providerId=<provider>".
  QString postBody() const;
  friend bool operator==(const IdpCredential&, const IdpCredential&) = default;
};

// A failure in the terms of the Firebase Auth SDK: its error code
// ("credential-already-in-use", "network-request-failed", …), the service's
// message, and for a credential another account owns the credential with
// which that account can be signed in.
class FirebaseAuthError : public QvError {
 public:
  FirebaseAuthError(QString code, QString message, std::optional<IdpCredential> pendingCredential = std::nullopt,
                    std::source_location where = std::source_location::current());
  const QString& code() const noexcept { return code_; }
  const std::optional<IdpCredential>& pendingCredential() const noexcept { return pending_; }

 private:
  QString code_;
  std::optional<IdpCredential> pending_;
};

// The SDK error code of an identity toolkit or secure token error code
// ("FEDERATED_USER_ID_ALREADY_LINKED" gives "credential-already-in-use");
// "internal-error" for a code the table does not know.
QString firebaseCodeForRestCode(const QString& restCode);

// The user of the session.
struct BackendUser {
  QString uid;
  bool isAnonymous = false;
  std::optional<QString> displayName{};
  std::optional<QString> email{};
  std::optional<QString> photoUrl{};
  QStringList providerIds{};  // the linked providers, in the server's order
  friend bool operator==(const BackendUser&, const BackendUser&) = default;
};

// Where the session's secret rests between launches. The secret holds the
// refresh token: an implementation keeps it only in a credential vault or
// in memory, never in a file. Thread: the UI thread.
class SessionVault {
 public:
  virtual ~SessionVault() = default;
  // The stored secret, or none.
  virtual std::optional<QByteArray> load() = 0;
  // Replaces the stored secret. Failures are logged, not thrown: the session
  // then lasts for this process only.
  virtual void store(const QByteArray& secret) = 0;
  virtual void clear() = 0;
};

// A vault for this process only: when the host offers no credential vault.
class InMemorySessionVault final : public SessionVault {
 public:
  std::optional<QByteArray> load() override { return secret_; }
  void store(const QByteArray& secret) override { secret_ = secret; }
  void clear() override { secret_.reset(); }

 private:
  std::optional<QByteArray> secret_;
};

// The addresses and key of the sign-in services.
struct FirebaseAuthEndpoints {
  QString apiKey;
  QString
      identityToolkitBase;  // ".../identitytoolkit.googleapis.com/v1" or "https://identitytoolkit.googleapis.com/v1"
  QString secureTokenBase;  // ".../securetoken.googleapis.com/v1" or "https://securetoken.googleapis.com/v1"
};

class FirebaseAuthBackend {
 public:
  enum class State { signedOut, signedIn };

  // `vault` and `timers` must outlive the backend; `network` may be null (a
  // client of its own); `nowMs` gives the wall clock in ms since the epoch
  // (the system clock when empty).
  FirebaseAuthBackend(QString appName, FirebaseAuthEndpoints endpoints, SessionVault& vault, OneShotTimers& timers,
                      QNetworkAccessManager* network = nullptr, std::function<qint64()> nowMs = {});
  ~FirebaseAuthBackend();
  FirebaseAuthBackend(const FirebaseAuthBackend&) = delete;
  FirebaseAuthBackend& operator=(const FirebaseAuthBackend&) = delete;

  const QString& appName() const;
  State state() const;

  // Takes up the session stored in the vault, without any request. A secret
  // that is no session (not JSON, wrong types, no uid or refresh token)
  // clears the entry and leaves the backend signed out. Call once, first.
  void restore();

  std::optional<BackendUser> currentUser() const;
  // The current user's ID token (none when signed out): the cached one while
  // it is more than kIdTokenRefreshMargin from its expiry, unless
  // `forceRefresh`; otherwise a fresh one. A refresh refused because the
  // session ended signs out and fails with that error; no answer fails
  // with "network-request-failed" and keeps the session.
  QCoro::Task<std::optional<QString>> getIdToken(bool forceRefresh = false);

  // The sign-ins replace any current session. Failures are
  // FirebaseAuthError; a credential that another account owns (when linking)
  // fails with "credential-already-in-use" and its pending credential.
  QCoro::Task<BackendUser> signInWithCredential(IdpCredential credential);
  QCoro::Task<BackendUser> signInWithCustomToken(QString customToken);
  QCoro::Task<BackendUser> signInAnonymously();
  // Adds the credential's provider to the current user ("no-current-user"
  // when signed out).
  QCoro::Task<BackendUser> linkWithCredential(IdpCredential credential);
  // Proves the current user again with a credential. A credential of another
  // account fails with "user-mismatch" and keeps the current user.
  QCoro::Task<BackendUser> reauthenticateWithCredential(IdpCredential credential);
  QCoro::Task<BackendUser> reauthenticateWithCustomToken(QString customToken);
  // Deletes the current user at the service, then signs out.
  QCoro::Task<> deleteUser();
  QCoro::Task<BackendUser> updateDisplayName(QString displayName);
  // Ends the session here and clears the vault; makes no request.
  void signOut();

  // The current user on subscription, then every sign-in and sign-out.
  Stream<std::optional<BackendUser>> authStateChanges() const;
  // The current user on subscription, then every sign-in, sign-out and new
  // ID token.
  Stream<std::optional<BackendUser>> idTokenChanges() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;  // shared with the streams, which may outlive the backend
};

}  // namespace qv
