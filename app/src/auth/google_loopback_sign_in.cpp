/*
 * Runs one browser sign-in in two stages and returns the ID token Google issues. signIn makes a
 * fresh verifier and state, sends the browser out with only the verifier's hash, and suspends
 * until awaitLoopbackRedirect yields a matching redirect. The code from that redirect then goes
 * with the verifier to exchangeCode, which posts both and takes the token out of the JSON answer.
 * Failures leave the coroutines as exceptions, so a returned text is never empty.
 */
#include "auth/google_loopback_sign_in.h"

#include "auth/loopback_redirect.h"
#include "auth/sign_in_crypto.h"
#include "band_service/join_api_client.h"
#include "config/env_config.h"
#include "core/log.h"
#include "core/one_shot_timers.h"
#include "core/plain_value.h"
#include "net/network_failure.h"

#include <qcoro/qcoronetworkreply.h>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <utility>

namespace qv {

namespace {

// The 66 unreserved URL characters the verifier and the state are drawn from.
constexpr char kUnreserved[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
static_assert(sizeof kUnreserved - 1 == 66);
constexpr int kVerifierLength = 64;
constexpr int kStateLength = 24;

QString randomUnreserved(int length) { return secureRandomText(QLatin1StringView(kUnreserved), length); }

QString codeChallengeOf(const QString& verifier) {
  // The 32-byte digest becomes 43 characters of URL-safe Base64 once the padding sign is dropped,
  // the form S256 requires. toLatin1 loses nothing because the verifier is plain ASCII.
  return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QCoro::Task<QString> ready(QString text) { co_return text; }

}  // namespace

QString tokenExchangeFailedMessage(int status) {
  return QStringLiteral("Google token exchange failed (HTTP ") + QString::number(status) + u')';
}

GoogleLoopbackSignIn::GoogleLoopbackSignIn(GoogleOAuthClient client, UrlLauncher& launcher, Options options)
    : client_(std::move(client)),
      launcher_(launcher),
      options_(std::move(options)),
      network_(std::make_unique<QNetworkAccessManager>()) {}

GoogleLoopbackSignIn::~GoogleLoopbackSignIn() = default;

QCoro::Task<QString> GoogleLoopbackSignIn::signIn(SignInCancellation* cancellation) {
  const QString verifier = randomUnreserved(kVerifierLength);
  const QString challenge = codeChallengeOf(verifier);
  const QString state = randomUnreserved(kStateLength);

  LoopbackRedirectRequest request;
  // The port arrives only with the call, so the address is built late. Everything is captured by
  // value because the request is moved away below, and the challenge is sent in place of the
  // verifier.
  request.buildBrowserUrl = [client = client_, challenge, state](quint16 port) {
    return ready(client.authorizationBase + QStringLiteral("/o/oauth2/v2/auth?") +
                 QString::fromLatin1(encodedPairs({{"client_id", client.clientId},
                                                   {"redirect_uri", loopbackRedirectUri(port)},
                                                   {"response_type", QStringLiteral("code")},
                                                   {"scope", QStringLiteral("openid email profile")},
                                                   {"code_challenge", challenge},
                                                   {"code_challenge_method", QStringLiteral("S256")},
                                                   {"state", state},
                                                   {"prompt", QStringLiteral("select_account")}})));
  };
  // A matching state ties the redirect to this attempt; a redirect carrying an error instead of a
  // code fails the first test even when its state is right.
  request.accept = [state](const RedirectParams& params, quint16) {
    return params.contains(QStringLiteral("code")) && params.value(QStringLiteral("state")) == state;
  };
  request.cancellation = cancellation;
  request.launchFailureMessage = QStringLiteral("Could not open the browser for Google sign-in");
  request.failureMessage = [](const RedirectParams& params) {
    return redirectRefusal(QStringLiteral("Google sign-in was denied or invalid"), params);
  };
  OneShotTimers& timers = options_.timers ? *options_.timers : systemTimers();
  QCoro::Task<LoopbackRedirect> waiting = awaitLoopbackRedirect(std::move(request), launcher_, timers);
  const LoopbackRedirect redirect = co_await std::move(waiting);

  // The redirect address must equal the one in the browser's request, so it is rebuilt by the same
  // function from the redirect's port.
  QCoro::Task<QString> exchanging =
      exchangeCode(redirect.params.value(QStringLiteral("code")), verifier, loopbackRedirectUri(redirect.port));
  co_return co_await std::move(exchanging);
}

QCoro::Task<QString> GoogleLoopbackSignIn::exchangeCode(QString code, QString verifier, QString redirectUri) {
  const QString address = client_.tokenBase + QStringLiteral("/token");
  // Checked before the request is built, since its body carries the client secret, the code and
  // the verifier.
  if (!isAllowedServiceAddress(address)) {
    throw UnsafeServiceAddressError(QStringLiteral("The Google token endpoint is neither HTTPS nor loopback"));
  }
  QNetworkRequest post{QUrl(address, QUrl::StrictMode)};
  post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  post.setRawHeader("Accept", "application/json");
  if (options_.tls) post.setSslConfiguration(*options_.tls);
  const QByteArray body = encodedPairs({{"client_id", client_.clientId},
                                        {"client_secret", client_.clientSecret},
                                        {"code", code},
                                        {"code_verifier", verifier},
                                        {"grant_type", QStringLiteral("authorization_code")},
                                        {"redirect_uri", redirectUri}});
  // The unique_ptr frees the reply on every way out, throws included. A reply that has already
  // finished is not awaited.
  const std::unique_ptr<QNetworkReply> reply(network_->post(post, body));
  if (reply->isRunning()) co_await qCoro(reply.get()).waitForFinished();

  // Qt also reports an error for HTTP answers such as 400, so the presence of a status, not
  // reply->error(), separates a server that answered from one never reached.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) throw NetworkTransportError(reply->errorString(), reply->error());
  if (status.toInt() != 200) {
    debugLog(tokenExchangeFailedMessage(status.toInt()));
    throw BrowserSignInError(tokenExchangeFailedMessage(status.toInt()));
  }
  // Stays empty for a non-object answer, a missing id_token or one that is no text, so all of
  // these end in the single error below.
  QString idToken;
  try {
    const Value answer = parseJson(QString::fromUtf8(reply->readAll()));
    const Value* token = answer.isMap() ? answer.member(QStringLiteral("id_token")) : nullptr;
    if (token && token->isString()) idToken = token->toString();
  } catch (const FormatError&) {
    // Not JSON: no token either.
  }
  if (idToken.isEmpty()) throw BrowserSignInError(QStringLiteral("Google token exchange returned no id_token"));
  co_return idToken;
}

}  // namespace qv
