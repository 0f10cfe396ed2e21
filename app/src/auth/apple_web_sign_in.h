#pragma once

// Sign in with Apple in the user's browser: Apple posts its answer to the
// maker's web relay, which sends the browser on to our loopback redirect
// with the code; the band service exchanges the code for Apple's identity
// token, which must carry this attempt's hashed nonce.
//
// States of one attempt:
//
//   nonce and secret made --browser opened--> browserWait
//     --redirect accepted--> exchanging: foreground wait, exchange
//     --host lookup failed--> (1 s) foreground wait, exchange once more
//     --token with our nonce--> done
//   any step --failure, cancel, time-out, nonce mismatch--> failed
//
// Thread: the UI thread. Built afresh for every attempt.

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

struct AppleCredentialData;
class JoinApiClient;
class OneShotTimers;
class SignInCancellation;
class UrlLauncher;

// The Apple service id of the application.
inline constexpr char16_t kAppleServiceId[] = u"app.quorvella.signin";
// Each wait for the application to come back to the foreground.
inline constexpr std::chrono::milliseconds kAppleForegroundLimit{300'000};
// The pause before the one retry of an exchange whose host lookup failed.
inline constexpr std::chrono::milliseconds kAppleExchangeRetryDelay{1'000};

// What the build configures: the service id, the relay's callback address
// (the same the band service sends with the exchange), Apple's endpoint
// authorizationBase + "/auth/authorize", and the band service for a client
// made on first use.
struct AppleWebSignInConfig {
  QString clientId;
  QString redirectUri;
  QString authorizationBase;
  QString bandServiceBaseUrl;
};

// The "nonce" claim of a compact JSON Web Token (its second "."-separated
// part, base64url with or without padding, UTF-8 JSON object), or none for
// anything else, a nonce that is no text included.
std::optional<QString> nonceFromIdToken(const QString& token);

// Whether `error` is a failed host lookup: a NetworkTransportError of a
// request that ended with QNetworkReply::HostNotFoundError.
bool isHostLookupFailure(std::exception_ptr error);

// Completes when the application is in the foreground: on the desktop at
// once.
QCoro::Task<> awaitAppForeground();

// 32 letters or digits from the system's secure random source.
QString randomStateSecret();

class AppleWebSignIn {
 public:
  struct Options {
    // Null: the system timers.
    OneShotTimers* timers = nullptr;
    // Not owned. Null: a client without a device id is made on first use
    // and kept by this object.
    JoinApiClient* joinApiClient = nullptr;
    std::function<QCoro::Task<>()> foregroundWait = awaitAppForeground;
    std::chrono::milliseconds timeout = kAppleForegroundLimit;
    std::chrono::milliseconds retryDelay = kAppleExchangeRetryDelay;
  };

  // `launcher` opens the browser and must outlive the sign-in.
  AppleWebSignIn(AppleWebSignInConfig config, UrlLauncher& launcher, Options options);
  ~AppleWebSignIn();

  // Apple's identity token and the raw nonce (the other members empty).
  // Fails as the loopback redirect does (launch text "Could not open the
  // browser for Sign in with Apple", refusal "Sign in with Apple was denied
  // or invalid (…)"), with SignInCancelledException from the foreground
  // wait, with the exchange's JoinApiException unchanged, and with
  // BrowserSignInError "Sign in with Apple returned an identity token for a
  // different sign-in attempt (nonce mismatch). Try again.".
  QCoro::Task<AppleCredentialData> signIn(SignInCancellation* cancellation);

 private:
  QCoro::Task<QString> exchange(QString code, SignInCancellation* cancellation);
  QCoro::Task<> foreground(SignInCancellation* cancellation);
  JoinApiClient& client();
  OneShotTimers& timers() const;

  AppleWebSignInConfig config_;
  UrlLauncher& launcher_;
  Options options_;
  std::unique_ptr<JoinApiClient> ownClient_;
};

}  // namespace qv
