#pragma once

// Google sign-in in the user's browser: the OAuth 2.0 authorisation-code
// flow with PKCE (S256) and the loopback redirect, ending at Google's ID
// token.
//
// States of one attempt (the redirect server's underneath):
//
//   verifier and state made --browser opened--> browserWait
//     --redirect accepted--> exchanging --200 with an id_token--> done
//   any step --failure, cancel, time-out--> failed (server closed)
//
// Thread: the UI thread. Built afresh for every attempt.

#include <qcoro/qcorotask.h>
#include <QSslConfiguration>
#include <QString>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qv {

class OneShotTimers;
class SignInCancellation;
class UrlLauncher;

// The application's Google desktop OAuth client and Google's endpoints:
// authorizationBase + "/o/oauth2/v2/auth", tokenBase + "/token". The
// secret is a value of the build; it goes only into the token exchange.
struct GoogleOAuthClient {
  QString clientId;
  QString clientSecret;
  QString authorizationBase;
  QString tokenBase;
};

// "Google token exchange failed (HTTP " + status + ")".
QString tokenExchangeFailedMessage(int status);

class GoogleLoopbackSignIn {
 public:
  struct Options {
    // Null: the system timers.
    OneShotTimers* timers = nullptr;
    // The TLS settings of the token exchange; the system's when none.
    std::optional<QSslConfiguration> tls{};
  };

  // `launcher` opens the browser and must outlive the sign-in.
  GoogleLoopbackSignIn(GoogleOAuthClient client, UrlLauncher& launcher, Options options);
  ~GoogleLoopbackSignIn();

  // Google's ID token. Fails with SignInCancelledException (timedOut after
  // 300 s without a redirect), BrowserSignInError with the flow's texts
  // ("Could not open the browser for Google sign-in", "Google sign-in was
  // denied or invalid (…)", tokenExchangeFailedMessage, "Google token
  // exchange returned no id_token"), UnsafeServiceAddressError for a token
  // endpoint neither HTTPS nor loopback, NetworkTransportError when the
  // server cannot be bound or the exchange reaches no one. Neither the
  // secret, the code, the verifier nor the token is ever logged.
  QCoro::Task<QString> signIn(SignInCancellation* cancellation);

 private:
  QCoro::Task<QString> exchangeCode(QString code, QString verifier, QString redirectUri);

  GoogleOAuthClient client_;
  UrlLauncher& launcher_;
  Options options_;
  std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace qv
