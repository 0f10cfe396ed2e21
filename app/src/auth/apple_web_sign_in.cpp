/*
 * Runs one Sign in with Apple attempt through the browser and returns an identity token tied to
 * it. signIn() makes a nonce and a state secret, lets the loopback redirect wait for an answer
 * with the matching state, and passes the received code to exchange(). That waits for the
 * foreground, trades the code for a token through the band service client and retries once after a
 * failed host lookup. The token is accepted only if its nonce claim equals the hash sent to the
 * browser.
 */
#include "auth/apple_web_sign_in.h"

#include "auth/await_cancelable.h"
#include "auth/firebase_auth_service.h"
#include "auth/loopback_redirect.h"
#include "auth/sign_in_crypto.h"
#include "band_service/join_api_client.h"
#include "core/one_shot_timers.h"
#include "core/plain_value.h"
#include "net/network_failure.h"

#include <qcoro/qcorofuture.h>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrl>

namespace qv {

namespace {

constexpr char kLettersAndDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// 26 + 26 + 10 characters; the 1 taken off is the terminating zero that sizeof counts.
static_assert(sizeof kLettersAndDigits - 1 == 62);
constexpr int kStateSecretLength = 32;

// Wraps a text that is already known as a task, the form in which buildBrowserUrl returns its
// address.
QCoro::Task<QString> ready(QString text) { co_return text; }

}  // namespace

std::optional<QString> nonceFromIdToken(const QString& token) {
  const QStringList parts = token.split(u'.');
  if (parts.size() < 2) return std::nullopt;
  QByteArray payload = parts[1].toLatin1();
  // Compact tokens leave out the base64 padding. A payload of 42 characters has 42 % 4 = 2, so two
  // "=" are appended.
  if (payload.size() % 4 != 0) payload.append(QByteArray(4 - payload.size() % 4, '='));
  // Without the abort option the decoder would skip invalid characters and return altered bytes
  // instead of failing.
  const auto decoded =
      QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(*decoded);
  if (utf8.hasError()) return std::nullopt;
  try {
    const Value claims = parseJson(text);
    const Value* nonce = claims.isMap() ? claims.member(QStringLiteral("nonce")) : nullptr;
    if (nonce && nonce->isString()) return nonce->toString();
  } catch (const FormatError&) {
    // Not JSON: no nonce.
  }
  return std::nullopt;
}

bool isHostLookupFailure(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined behaviour, so null is answered before the
  // rethrow.
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const NetworkTransportError& transport) {
    return transport.replyError() == QNetworkReply::HostNotFoundError;
  } catch (...) {
    return false;
  }
}

QCoro::Task<> awaitAppForeground() { co_return; }

QString randomStateSecret() { return secureRandomText(QLatin1StringView(kLettersAndDigits), kStateSecretLength); }

AppleWebSignIn::AppleWebSignIn(AppleWebSignInConfig config, UrlLauncher& launcher, Options options)
    : config_(std::move(config)), launcher_(launcher), options_(std::move(options)) {}

AppleWebSignIn::~AppleWebSignIn() = default;

OneShotTimers& AppleWebSignIn::timers() const { return options_.timers ? *options_.timers : systemTimers(); }

JoinApiClient& AppleWebSignIn::client() {
  if (options_.joinApiClient) return *options_.joinApiClient;
  // Made once and kept, so a retry in exchange() uses the same client as the first try.
  if (!ownClient_) ownClient_ = std::make_unique<JoinApiClient>(config_.bandServiceBaseUrl);
  return *ownClient_;
}

QCoro::Task<AppleCredentialData> AppleWebSignIn::signIn(SignInCancellation* cancellation) {
  const QString rawNonce = generateNonce();
  // Only the hash goes into the browser address. The raw nonce stays in this coroutine until it is
  // returned together with the token.
  const QString hashedNonce = sha256OfString(rawNonce);
  const QString secret = randomStateSecret();
  // Fixed once, when the browser address is built.
  auto relayState = std::make_shared<QString>();

  LoopbackRedirectRequest request;
  // The port is an argument of this callback, so the state is composed here: port 51000 gives
  // "51000." followed by the 32-character secret. The shared string lets accept compare against
  // exactly what was sent.
  request.buildBrowserUrl = [config = config_, hashedNonce, secret, relayState](quint16 port) {
    *relayState = QString::number(port) + u'.' + secret;
    return ready(config.authorizationBase + QStringLiteral("/auth/authorize?") +
                 QString::fromLatin1(encodedPairs({{"client_id", config.clientId},
                                                   {"redirect_uri", config.redirectUri},
                                                   {"response_type", QStringLiteral("code")},
                                                   {"response_mode", QStringLiteral("form_post")},
                                                   {"scope", QStringLiteral("email")},
                                                   {"state", *relayState},
                                                   {"nonce", hashedNonce}})));
  };
  request.accept = [relayState](const RedirectParams& params, quint16) {
    // The emptiness check matters because value() gives an empty text for a missing state, which
    // would equal a relayState not yet set.
    return params.contains(QStringLiteral("code")) && !relayState->isEmpty() &&
           params.value(QStringLiteral("state")) == *relayState;
  };
  request.cancellation = cancellation;
  request.launchFailureMessage = QStringLiteral("Could not open the browser for Sign in with Apple");
  request.failureMessage = [](const RedirectParams& params) {
    return redirectRefusal(QStringLiteral("Sign in with Apple was denied or invalid"), params);
  };
  QCoro::Task<LoopbackRedirect> waiting = awaitLoopbackRedirect(std::move(request), launcher_, timers());
  const LoopbackRedirect redirect = co_await std::move(waiting);

  QCoro::Task<QString> exchanging = exchange(redirect.params.value(QStringLiteral("code")), cancellation);
  const QString idToken = co_await std::move(exchanging);
  // A token without a readable nonce gives no value, which also differs from the hash and is
  // refused.
  if (nonceFromIdToken(idToken) != hashedNonce) {
    throw BrowserSignInError(QStringLiteral(
        "Sign in with Apple returned an identity token for a different sign-in attempt (nonce mismatch). Try again."));
  }
  co_return AppleCredentialData{.idToken = idToken, .rawNonce = rawNonce};
}

QCoro::Task<> AppleWebSignIn::foreground(SignInCancellation* cancellation) {
  // Each call starts a timeout of its own, so the wait before the retry gets the full limit again.
  QCoro::Task<> waiting = awaitCancelable(options_.foregroundWait(), cancellation, options_.timeout, timers());
  co_await std::move(waiting);
}

// The code is taken by value because the coroutine still needs it after suspending, for both
// tries.
QCoro::Task<QString> AppleWebSignIn::exchange(QString code, SignInCancellation* cancellation) {
  QCoro::Task<> inForeground = foreground(cancellation);
  co_await std::move(inForeground);
  std::exception_ptr firstFailure;
  try {
    QCoro::Task<QString> first = client().exchangeAppleCode(code);
    co_return co_await std::move(first);
  } catch (...) {
    // Kept for use after the handler, because co_await is not allowed inside a catch block.
    firstFailure = std::current_exception();
  }
  // When the host name could not be resolved, the request never reached the service, so the code
  // is still unspent. Other failures may have used it up and are passed on unchanged.
  if (!isHostLookupFailure(firstFailure)) std::rethrow_exception(firstFailure);
  QCoro::Task<> pausing = pauseOn(timers(), options_.retryDelay);
  co_await std::move(pausing);
  // The application may have left the foreground during the pause. The pause itself takes no
  // cancellation; this wait is handed it.
  QCoro::Task<> again = foreground(cancellation);
  co_await std::move(again);
  QCoro::Task<QString> second = client().exchangeAppleCode(code);
  co_return co_await std::move(second);
}

}  // namespace qv
