/*
 * Sends the two e-mail code requests and sorts their outcomes into a JSON answer or a typed error.
 * send() and verify() each build a body for Impl::post(), which adds the guest token if there is
 * one and tells time-out, transport failure and refusal apart. A refusal's error word is kept in
 * the exception, where friendlyMessage() later turns it into text for the user. A code is
 * requested with send() before verify() can redeem it.
 */
#include "auth/email_code_auth_client.h"

#include "auth/rest_exchange.h"
#include "band_service/join_api_client.h"
#include "core/plain_value.h"

#include <QNetworkAccessManager>

namespace qv {

namespace {

// The object of a body; an empty body is an empty object. Throws
// FormatError for a body that is no JSON object.
Value objectOf(const QByteArray& body) {
  if (body.isEmpty()) return Value(ValueMap{});
  Value value = parseJson(QString::fromUtf8(body));
  if (!value.isMap()) throw FormatError(QStringLiteral("The e-mail code answer is not a JSON object"));
  return value;
}

// Never fails on a bad body: a 502 with an HTML page leaves `object` empty and gives status 502
// with error "unknown", which the user reads as "Server error (502: unknown)".
EmailCodeAuthException errorOf(int status, const QByteArray& body) {
  Value object(ValueMap{});
  try {
    object = objectOf(body);
  } catch (const FormatError&) {
  }
  const Value* error = object.member(QStringLiteral("error"));
  const Value* attempts = object.member(QStringLiteral("attemptsRemaining"));
  std::optional<int> remaining;
  // The range is checked before the cast to int; a count of -1 or 2000000 is treated as not given,
  // and the message then names no number.
  if (attempts && attempts->isInt() && attempts->toInt() >= 0 && attempts->toInt() <= 1'000'000) {
    remaining = static_cast<int>(attempts->toInt());
  }
  return EmailCodeAuthException(status, error && error->isString() ? error->toString() : QStringLiteral("unknown"),
                                remaining);
}

}  // namespace

// The base class is initialised first, so the message is formatted from `error` before error_
// takes the string by move.
EmailCodeAuthException::EmailCodeAuthException(int status, QString error, std::optional<int> attemptsRemaining,
                                               std::source_location where)
    : QvError(QStringLiteral("EmailCodeAuthException(%1 %2)").arg(status).arg(error), where),
      status_(status),
      error_(std::move(error)),
      attemptsRemaining_(attemptsRemaining) {}

EmailCodeAuthException EmailCodeAuthException::timeout() {
  return EmailCodeAuthException(0, QStringLiteral("timeout"));
}

QString EmailCodeAuthException::friendlyMessage() const {
  // Handled apart from the table because the text depends on the count: 1 gives "1 try left.", 3
  // gives "3 tries left."
  if (error_ == u"wrong_code") {
    if (!attemptsRemaining_) return QStringLiteral("That code didn't match.");
    return QStringLiteral("That code didn't match. %1 %2 left.")
        .arg(*attemptsRemaining_)
        .arg(*attemptsRemaining_ == 1 ? QStringLiteral("try") : QStringLiteral("tries"));
  }
  static const std::pair<const char16_t*, const char16_t*> kMessages[] = {
      {u"invalid_email", u"Enter a valid email address."},
      {u"invalid_code_format", u"Enter the 6-digit code."},
      {u"code_expired", u"That code expired. Send a new one."},
      {u"too_many_attempts", u"Too many wrong tries - that code is no longer valid. Send a new one."},
      {u"rate_limited", u"Too many attempts - wait a bit and try again."},
      {u"email_unavailable", u"Email sign-in isn't available right now. Try again later."},
      {u"email_send_failed", u"Couldn't send the code. Try again."},
      {u"email_quota_exceeded", u"Sign-in email is temporarily unavailable. Try again in a few minutes."},
      {u"account_deletion_pending",
       u"This account is being deleted. Try again in a few minutes, or use a different account."},
      {u"timeout", u"Server didn't respond in time - check your connection and try again."},
  };
  for (const auto& [code, text] : kMessages) {
    if (error_ == QStringView(code)) return QStringView(text).toString();
  }
  return QStringLiteral("Server error (%1: %2)").arg(status_).arg(error_);
}

struct EmailCodeAuthClient::Impl {
  QString baseUrl;
  OneShotTimers& timers;
  std::unique_ptr<QNetworkAccessManager> ownNetwork;
  QNetworkAccessManager* network;

  // The parameters are taken by value, so the coroutine owns them while it is suspended.
  QCoro::Task<Value> post(QString path, ValueMap body, std::optional<QString> idToken) {
    RestHeaders headers;
    if (idToken) {
      // Checked before the request is made; printable ASCII also means toLatin1() loses no
      // character.
      if (!isHeaderSafeToken(*idToken)) throw ArgumentError(QStringLiteral("The guest token is not printable ASCII"));
      headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + idToken->toLatin1()});
    }
    QCoro::Task<RestOutcome> posting = postJson(*network, baseUrl + path, writeJson(Value(std::move(body))).toUtf8(),
                                                std::move(headers), kEmailCodeRequestLimit, timers);
    const RestOutcome outcome = co_await std::move(posting);
    // How the request ended is settled before status and body are looked at, since they matter
    // just for a request that got an answer.
    if (outcome.end == RestOutcome::End::timedOut) throw EmailCodeAuthException::timeout();
    if (outcome.end == RestOutcome::End::failed) throw NetworkTransportError(outcome.errorText);
    if (outcome.status != 200) throw errorOf(outcome.status, outcome.body);
    // An empty 200 body becomes an empty object, which is enough for send() but makes verify()
    // fail for want of a token.
    Value answer = objectOf(outcome.body);
    co_return answer;
  }
};

EmailCodeAuthClient::EmailCodeAuthClient(QString baseUrl, OneShotTimers& timers, QNetworkAccessManager* network)
    : impl_(new Impl{std::move(baseUrl), timers, nullptr, network}) {
  // `network` is what requests use in both cases; ownNetwork is filled when the caller passed
  // null, and then frees the client together with Impl.
  if (!impl_->network) {
    impl_->ownNetwork = std::make_unique<QNetworkAccessManager>();
    impl_->network = impl_->ownNetwork.get();
  }
}

EmailCodeAuthClient::~EmailCodeAuthClient() = default;

QCoro::Task<> EmailCodeAuthClient::send(QString email) {
  ValueMap body;
  body.set(QStringLiteral("email"), std::move(email));
  QCoro::Task<Value> posting = impl_->post(QStringLiteral("/auth/email-code/send"), std::move(body), std::nullopt);
  co_await std::move(posting);
}

QCoro::Task<QString> EmailCodeAuthClient::verify(QString email, QString code, std::optional<QString> guestIdToken) {
  ValueMap body;
  body.set(QStringLiteral("email"), std::move(email));
  body.set(QStringLiteral("code"), std::move(code));
  QCoro::Task<Value> posting =
      impl_->post(QStringLiteral("/auth/email-code/verify"), std::move(body), std::move(guestIdToken));
  // `token` points into `answer`, so the answer has to stay in a local until the text is copied
  // out.
  const Value answer = co_await std::move(posting);
  const Value* token = answer.member(QStringLiteral("customToken"));
  if (!token || !token->isString() || token->toString().isEmpty()) {
    throw FormatError(QStringLiteral("The e-mail code answer has no custom token"));
  }
  QString customToken = token->toString();
  co_return customToken;
}

}  // namespace qv
