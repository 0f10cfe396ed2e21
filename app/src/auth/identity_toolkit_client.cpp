/*
 * Sends JSON requests to the identity toolkit and turns the outcome into either an answer map or
 * an exception. post does the work: it builds the address, awaits the exchange and sorts the
 * result. call adds one member to the body and hands over to post, while lookup goes through call
 * and reads the first user with identityProfileOf. Service errors keep the server's own code;
 * time-outs, transport failures and unreadable answers share network-request-failed.
 */
#include "auth/identity_toolkit_client.h"

#include "auth/rest_exchange.h"

#include <QNetworkAccessManager>
#include <QUrl>

namespace qv {

namespace {

std::optional<QString> optionalText(const Value& object, const QString& key) {
  const Value* member = object.member(key);
  if (!member || !member->isString()) return std::nullopt;
  return member->toString();
}

// The code and message of an error answer's "error"."message":
// "CODE : sentence" splits at the first " : ", a bare text is both.
IdentityToolkitException serviceErrorOf(int status, const Value& object) {
  // Stands when the answer carries no message: with status 503 and an empty object, code and
  // message both become "HTTP 503".
  QString text = QStringLiteral("HTTP %1").arg(status);
  if (const Value* error = object.member(QStringLiteral("error"))) {
    if (auto message = optionalText(*error, QStringLiteral("message"))) text = *message;
  }
  // In "WEAK_PASSWORD : Too short" the separator is at 13, so the code is the first 13 characters
  // and the message starts at 16.
  const qsizetype split = text.indexOf(u" : ");
  if (split < 0) return IdentityToolkitException(text.trimmed(), text.trimmed());
  return IdentityToolkitException(text.left(split).trimmed(), text.mid(split + 3).trimmed());
}

}  // namespace

// The base is initialised before the members, so the text is formatted while code and message
// still hold their values; the moves come after.
IdentityToolkitException::IdentityToolkitException(QString code, QString message, std::source_location where)
    : QvError(QStringLiteral("IdentityToolkitException(%1: %2)").arg(code, message), where),
      code_(std::move(code)),
      serviceMessage_(std::move(message)) {}

IdentityToolkitClient::IdentityToolkitClient(QString apiKey, QString identityToolkitBase, OneShotTimers& timers,
                                             QNetworkAccessManager* network)
    : apiKey_(std::move(apiKey)), base_(std::move(identityToolkitBase)), timers_(timers), network_(network) {
  // network_ is the pointer used for requests in both cases. ownNetwork_ is filled only when the
  // caller gave none, so a caller's client is not deleted here and must outlive this object.
  if (!network_) {
    ownNetwork_ = std::make_unique<QNetworkAccessManager>();
    network_ = ownNetwork_.get();
  }
}

IdentityToolkitClient::~IdentityToolkitClient() = default;

QCoro::Task<ValueMap> IdentityToolkitClient::call(QString method, ValueMap body) {
  body.set(QStringLiteral("returnSecureToken"), true);
  QCoro::Task<ValueMap> posting = post(std::move(method), std::move(body));
  ValueMap answer = co_await std::move(posting);
  co_return answer;
}

QCoro::Task<ValueMap> IdentityToolkitClient::post(QString method, ValueMap body) {
  const QString address =
      base_ + u'/' + method + QStringLiteral("?key=") + QString::fromLatin1(QUrl::toPercentEncoding(apiKey_));
  QCoro::Task<RestOutcome> posting = postJson(*network_, address, writeJson(Value(std::move(body))).toUtf8(), {},
                                              kIdentityToolkitRequestLimit, timers_);
  const RestOutcome outcome = co_await std::move(posting);
  const QString networkFailed = QStringLiteral("network-request-failed");
  if (outcome.end == RestOutcome::End::timedOut) {
    throw IdentityToolkitException(networkFailed,
                                   QStringLiteral("timed out after %1 ms").arg(kIdentityToolkitRequestLimit.count()));
  }
  if (outcome.end == RestOutcome::End::failed) throw IdentityToolkitException(networkFailed, outcome.errorText);
  // Starts as an empty map so that an empty body passes: a 200 without a body returns an empty
  // answer.
  Value object{ValueMap{}};
  if (!outcome.body.isEmpty()) {
    try {
      object = parseJson(QString::fromUtf8(outcome.body));
    } catch (const FormatError&) {
      // Replaces the initial empty map, which would otherwise pass the check below as a valid
      // answer.
      object = Value();
    }
    // Tested before the status, so a 502 with an HTML page becomes network-request-failed rather
    // than a service error.
    if (!object.isMap()) {
      throw IdentityToolkitException(networkFailed,
                                     QStringLiteral("Unexpected non-JSON response (HTTP %1)").arg(outcome.status));
    }
  }
  if (outcome.status != 200) throw serviceErrorOf(outcome.status, object);
  ValueMap answer = object.toMap();
  co_return answer;
}

QCoro::Task<IdentityProfile> IdentityToolkitClient::lookup(QString idToken) {
  ValueMap body;
  body.set(QStringLiteral("idToken"), std::move(idToken));
  QCoro::Task<ValueMap> calling = call(QStringLiteral("accounts:lookup"), std::move(body));
  const ValueMap answer = co_await std::move(calling);
  const Value* users = answer.get(QStringLiteral("users"));
  if (!users || !users->isList() || users->toList().empty()) {
    throw IdentityToolkitException(QStringLiteral("USER_NOT_FOUND"), QStringLiteral("No such user."));
  }
  IdentityProfile profile = identityProfileOf(users->toList().front());
  co_return profile;
}

IdentityProfile identityProfileOf(const Value& user) {
  if (!user.isMap() || !optionalText(user, QStringLiteral("localId"))) {
    throw FormatError(QStringLiteral("The account lookup answer has no user with a localId"));
  }
  IdentityProfile profile;
  profile.email = optionalText(user, QStringLiteral("email"));
  profile.displayName = optionalText(user, QStringLiteral("displayName"));
  profile.photoUrl = optionalText(user, QStringLiteral("photoUrl"));
  bool hasProviders = false;
  if (const Value* providers = user.member(QStringLiteral("providerUserInfo")); providers && providers->isList()) {
    // Counts entries, not ids: an entry without a text providerId adds nothing to providerIds yet
    // still makes the account non-anonymous.
    hasProviders = !providers->toList().empty();
    for (const Value& entry : providers->toList()) {
      if (auto id = optionalText(entry, QStringLiteral("providerId"))) profile.providerIds.append(*id);
    }
  }
  profile.isAnonymous = !hasProviders && !profile.email && !user.member(QStringLiteral("phoneNumber"));
  return profile;
}

}  // namespace qv
