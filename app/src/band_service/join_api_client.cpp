/*
 * Sends the band service's requests over HTTP with JSON bodies and turns the answers into results
 * or exceptions. The public calls build a path and a body and go through send(), which checks the
 * address, limits the time, compares the status with the one expected and decodes the answer. The
 * calls then pick out the members they need. A refused request ends as JoinApiException with a
 * message for the user, an exchange without an HTTP status as NetworkTransportError, and an answer
 * of the wrong shape as FormatError.
 */
#include "band_service/join_api_client.h"

#include "config/build_info.h"
#include "config/env_config.h"
#include "core/build_env.h"

#include <qcoro/qcoronetworkreply.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

namespace qv {
namespace {

// A null pointer means that the key is absent, while a JSON null comes back as a Value; this is
// why myBands and accountDeletionStatus test for both.
const Value* memberOf(const ValueMap& map, const char16_t* key) { return map.get(QString::fromUtf16(key)); }

// A required text member; anything else fails the call.
QString requiredText(const ValueMap& map, const char16_t* key) {
  const Value* value = memberOf(map, key);
  if (!value || !value->isString()) {
    throw FormatError(QStringLiteral("The band service answer has no text \"%1\"").arg(QString::fromUtf16(key)));
  }
  return value->toString();
}

// An absent member, a null and a value of another type all give none, so an odd optional member
// does not fail the call.
std::optional<QString> optionalText(const ValueMap& map, const char16_t* key) {
  const Value* value = memberOf(map, key);
  if (value && value->isString()) return value->toString();
  return std::nullopt;
}

std::optional<qint64> optionalInt(const ValueMap& map, const char16_t* key) {
  const Value* value = memberOf(map, key);
  if (value && value->isInt()) return value->toInt();
  return std::nullopt;
}

// The body as an object; an error body that is not one counts as empty.
std::optional<ValueMap> objectOf(const QByteArray& body, const QByteArray& contentType) {
  // Lets calls that read no member, such as deleteBand, succeed on an empty body; calls that use
  // requiredText still fail on it.
  if (body.isEmpty()) return ValueMap{};
  QString text;
  // The lower-case copy serves only the search, and its positions fit the original. In
  // application/json; charset="utf-8"; x=1 the match is at 18, the value starts at 26, the cut at
  // the semicolon leaves "utf-8" with its quotes, and the quotes are then removed.
  const qsizetype charsetAt = contentType.toLower().indexOf("charset=");
  if (charsetAt >= 0) {
    QByteArray charset = contentType.mid(charsetAt + 8).trimmed();
    if (const qsizetype end = charset.indexOf(';'); end >= 0) charset.truncate(end);
    QStringDecoder decoder(charset.trimmed().replace('"', QByteArray()).constData());
    // A charset that Qt does not know is read as UTF-8.
    text = decoder.isValid() ? decoder.decode(body) : QString::fromUtf8(body);
  } else {
    text = QString::fromUtf8(body);
  }
  try {
    Value decoded = parseJson(text);
    // Valid JSON that is not an object, such as a list, also falls through to none.
    if (decoded.isMap()) return decoded.toMap();
  } catch (const FormatError&) {
    // Not JSON: an HTML error page or other text.
  }
  return std::nullopt;
}

// Reads only the form in seconds: 120 gives 120, while the HTTP date form gives none. The name is
// compared in lower case because header names ignore case, and the first match decides.
std::optional<qint64> retryAfterOf(const QNetworkReply& reply) {
  for (const QNetworkReply::RawHeaderPair& header : reply.rawHeaderPairs()) {
    if (header.first.toLower() != "retry-after") continue;
    bool ok = false;
    const qint64 seconds = header.second.trimmed().toLongLong(&ok);
    if (ok) return seconds;
    return std::nullopt;
  }
  return std::nullopt;
}

// Has to give an exception for every kind of body, so an unreadable one counts as having no
// members. A 502 with an HTML page becomes error "unknown" and the message "Server error (502:
// unknown)".
JoinApiException refusalOf(int status, const QNetworkReply& reply, const QByteArray& body) {
  const ValueMap members =
      objectOf(body, reply.header(QNetworkRequest::ContentTypeHeader).toString().toUtf8()).value_or(ValueMap{});
  JoinApiErrorDetails details{.reason = optionalText(members, u"reason"),
                              .bandName = optionalText(members, u"bandName"),
                              .slotCount = optionalInt(members, u"slotCount"),
                              .memberLimit = optionalInt(members, u"memberLimit"),
                              .retryAfterSeconds = retryAfterOf(reply)};
  return JoinApiException(status, optionalText(members, u"error").value_or(QStringLiteral("unknown")),
                          std::move(details));
}

ValueMap bodyWith(std::initializer_list<std::pair<const char16_t*, Value>> members) {
  ValueMap body;
  for (const auto& [key, value] : members) body.set(QString::fromUtf16(key), value);
  return body;
}

}  // namespace

// The error text chooses the message; the status appears only in the fallback at the end, so a new
// error code shows up there until it gets its own branch.
QString joinApiMessage(int status, const QString& error, const JoinApiErrorDetails& details) {
  if (error == u"band_full") {
    // The detailed sentence needs both values: band name Demo and limit 8 give "Demo" is full, up
    // to 8 members. With either one missing the general sentence is used.
    if (details.bandName && details.memberLimit) {
      return u'"' + *details.bandName + QStringLiteral("\" is full. A band holds up to ") +
             QString::number(*details.memberLimit) + QStringLiteral(" members. Ask the band's Manager to make room.");
    }
    return QStringLiteral("That band is full. Ask the band's Manager to make room.");
  }
  if (error == u"invalid_code") return QStringLiteral("That band code is not valid - check it and try again.");
  if (error == u"rate_limited") return QStringLiteral("Too many attempts - wait a few minutes and try again.");
  if (error == u"timeout")
    return QStringLiteral("Server didn't respond in time - check your connection and try again.");
  if (error == u"account_deletion_pending" || error == u"deletion_in_progress") {
    return QStringLiteral("This account is already being deleted - nothing more to do here.");
  }
  if (error == u"owned_bands_changed") {
    return QStringLiteral("Your bands changed since that preview - start Delete account again.");
  }
  if (error == u"deletion_conflict") {
    return QStringLiteral("Your account is busy with another change - try again in a moment.");
  }
  // The error goes in last, so a percent sign and digit inside it are not taken for a placeholder.
  return QStringLiteral("Server error (%1: %2)").arg(status).arg(error);
}

// The base class is built first and reads error before it is moved away; after that only error_
// may be used. text_ needs error_ and textUtf8_ needs text_, so the members must be declared in
// that order.
JoinApiException::JoinApiException(int status, QString error, JoinApiErrorDetails details, std::source_location where)
    : QvError(joinApiMessage(status, error, details), where),
      status_(status),
      error_(std::move(error)),
      details_(std::move(details)),
      text_(QStringLiteral("JoinApiException(%1 %2)").arg(status).arg(error_)),
      textUtf8_(text_.toUtf8()) {}

// Status 0 stands for no HTTP status, and the error text "timeout" selects the matching message.
JoinApiException JoinApiException::timeout(std::source_location where) {
  return JoinApiException(0, QStringLiteral("timeout"), {}, where);
}

// Spaces are spared from percent encoding and then become plus signs, while a real plus has
// already been encoded: "a b+c" gives a+b%2Bc.
QString encodeQueryComponent(const QString& value) {
  return QString::fromLatin1(QUrl::toPercentEncoding(value, " ").replace(' ', '+'));
}

// Creates its own network manager and leaves the rest to the constructor below, which takes
// ownership of the one it is given.
JoinApiClient::JoinApiClient(QString baseUrl, std::chrono::milliseconds postTimeout, DeviceIdProvider deviceIdProvider,
                             OneShotTimers& timers)
    : JoinApiClient(std::move(baseUrl), postTimeout, std::move(deviceIdProvider), timers,
                    std::make_unique<QNetworkAccessManager>()) {}

JoinApiClient::JoinApiClient(QString baseUrl, std::chrono::milliseconds postTimeout, DeviceIdProvider deviceIdProvider,
                             OneShotTimers& timers, std::unique_ptr<QNetworkAccessManager> network)
    : baseUrl_(std::move(baseUrl)),
      postTimeout_(postTimeout),
      deviceIdProvider_(std::move(deviceIdProvider)),
      timers_(timers),
      network_(std::move(network)) {}

JoinApiClient::~JoinApiClient() = default;

QCoro::Task<QList<ServerBandEntry>> JoinApiClient::myBands(QString idToken) {
  QCoro::Task<Headers> headers = clientHeaders();
  Headers extra = co_await std::move(headers);
  QCoro::Task<ValueMap> sending =
      send("GET", QStringLiteral("/v1/me/bands"), std::move(idToken), std::nullopt, 200, std::move(extra));
  const ValueMap answer = co_await std::move(sending);
  QList<ServerBandEntry> bands;
  const Value* list = memberOf(answer, u"bands");
  // A missing or null list means no bands, so an empty answer body gives an empty list.
  if (!list || list->isNull()) co_return bands;
  if (!list->isList()) throw FormatError(QStringLiteral("The band list's \"bands\" is not a list"));
  for (const Value& item : list->toList()) {
    // One malformed entry fails the whole call, so the caller does not receive a silently
    // shortened list.
    if (!item.isMap()) throw FormatError(QStringLiteral("A band list entry is not an object"));
    const ValueMap& entry = item.toMap();
    bands.append(ServerBandEntry{.bandId = requiredText(entry, u"bandId"),
                                 .name = requiredText(entry, u"name"),
                                 .role = requiredText(entry, u"role"),
                                 .bandCode = requiredText(entry, u"bandCode"),
                                 .logoRev = optionalInt(entry, u"logoRev")});
  }
  co_return bands;
}

// All four parameters are strings and the name comes after the token, so swapped arguments still
// compile; renameBand has the same order. The band id returned is the one in the answer, not the
// one passed in.
QCoro::Task<CreateBandResult> JoinApiClient::createBand(QString bandId, QString displayName, QString idToken,
                                                        QString name) {
  QCoro::Task<ValueMap> sending =
      send("POST", QStringLiteral("/v1/bands"), std::move(idToken),
           Value(bodyWith({{u"bandId", bandId}, {u"name", name}, {u"displayName", displayName}})), 200);
  const ValueMap answer = co_await std::move(sending);
  co_return CreateBandResult{.bandId = requiredText(answer, u"bandId"), .code = requiredText(answer, u"code")};
}

QCoro::Task<> JoinApiClient::deleteBand(QString bandId, QString idToken) {
  QCoro::Task<ValueMap> sending =
      send("POST", QStringLiteral("/v1/bands/delete"), std::move(idToken), Value(bodyWith({{u"bandId", bandId}})), 200);
  co_await std::move(sending);
}

QCoro::Task<> JoinApiClient::renameBand(QString bandId, QString idToken, QString name) {
  QCoro::Task<ValueMap> sending = send("POST", QStringLiteral("/v1/bands/rename"), std::move(idToken),
                                       Value(bodyWith({{u"bandId", bandId}, {u"name", name}})), 200);
  co_await std::move(sending);
}

QCoro::Task<JoinResult> JoinApiClient::join(QString code, QString displayName, QString idToken,
                                            std::optional<QString> previousIdToken) {
  ValueMap body = bodyWith({{u"code", code}, {u"displayName", displayName}});
  // Left out of the body, not sent as null, when there is no previous token.
  if (previousIdToken) body.set(QStringLiteral("previousIdToken"), *previousIdToken);
  QCoro::Task<ValueMap> sending =
      send("POST", QStringLiteral("/v1/join"), std::move(idToken), Value(std::move(body)), 200);
  const ValueMap answer = co_await std::move(sending);
  co_return JoinResult{.bandId = requiredText(answer, u"bandId"),
                       .name = requiredText(answer, u"name"),
                       .role = requiredText(answer, u"role"),
                       .carriedOverUid = optionalText(answer, u"carriedOverUid")};
}

QCoro::Task<QString> JoinApiClient::rotateCode(QString bandId, QString idToken) {
  QCoro::Task<ValueMap> sending =
      send("POST", QStringLiteral("/v1/rotate"), std::move(idToken), Value(bodyWith({{u"bandId", bandId}})), 200);
  const ValueMap answer = co_await std::move(sending);
  co_return requiredText(answer, u"code");
}

// Goes out without an Authorization header, since the id token is what this call obtains. OAuth
// ties a code to the redirect URI it was issued for, so the address sent here has to match the one
// used at sign-in.
QCoro::Task<QString> JoinApiClient::exchangeAppleCode(QString code) {
  const QString redirectUri = EnvConfig::addressesOf(buildEnv()).appleRelayCallbackUrl;
  QCoro::Task<ValueMap> sending = send("POST", QStringLiteral("/v1/auth/apple/token"), std::nullopt,
                                       Value(bodyWith({{u"code", code}, {u"redirectUri", redirectUri}})), 200);
  const ValueMap answer = co_await std::move(sending);
  co_return requiredText(answer, u"idToken");
}

QCoro::Task<ValueMap> JoinApiClient::deleteAccountPreview(QString idToken) {
  QCoro::Task<ValueMap> sending =
      send("GET", QStringLiteral("/v1/me/delete-account/preview"), std::move(idToken), std::nullopt, 200);
  co_return co_await std::move(sending);
}

// Expects 202, which in HTTP means accepted but not necessarily finished; a 200 would be thrown as
// a refusal. The operation id and receipt given here are what accountDeletionStatus asks with
// later.
QCoro::Task<ValueMap> JoinApiClient::requestAccountDeletion(QString idToken, QString operationId,
                                                            QStringList ownedBandIds, QString receipt) {
  ValueList owned;
  for (const QString& id : ownedBandIds) owned.push_back(id);
  QCoro::Task<ValueMap> sending = send(
      "POST", QStringLiteral("/v1/me/delete-account"), std::move(idToken),
      Value(bodyWith({{u"operationId", operationId}, {u"receipt", receipt}, {u"ownedBandIds", Value(owned)}})), 202);
  co_return co_await std::move(sending);
}

// Sends no token: the operation id and the receipt in the query identify the request, and both are
// encoded because they are placed in the address as text.
QCoro::Task<QString> JoinApiClient::accountDeletionStatus(QString operationId, QString receipt) {
  const QString path = QStringLiteral("/v1/me/delete-account/status?operationId=") + encodeQueryComponent(operationId) +
                       QStringLiteral("&receipt=") + encodeQueryComponent(receipt);
  QCoro::Task<ValueMap> sending = send("GET", path, std::nullopt, std::nullopt, 200);
  const ValueMap answer = co_await std::move(sending);
  const Value* status = memberOf(answer, u"status");
  // An answer without a status counts as still pending, while a status of another type is an
  // error.
  if (!status || status->isNull()) co_return QStringLiteral("pending");
  if (!status->isString()) throw FormatError(QStringLiteral("The deletion status is not a text"));
  co_return status->toString();
}

QCoro::Task<> JoinApiClient::pingTelemetry(TelemetryPing ping) {
  ValueMap body;
  body.set(QStringLiteral("installId"), ping.installId);
  body.set(QStringLiteral("platform"), QStringView(kJoinApiClientPlatform).toString());
  body.set(QStringLiteral("osVersion"), ping.osVersion);
  // The optional members are left out of the body when they have no value.
  if (ping.desktop) body.set(QStringLiteral("desktop"), *ping.desktop);
  if (ping.session) body.set(QStringLiteral("session"), *ping.session);
  body.set(QStringLiteral("appVersion"), ping.appVersion);
  body.set(QStringLiteral("event"), u"app_open");
  body.set(QStringLiteral("clientTimestamp"), ping.clientTimestampMs);
  body.set(QStringLiteral("firstLaunch"), ping.firstLaunch);
  QCoro::Task<ValueMap> posting =
      send("POST", QStringLiteral("/v1/telemetry"), std::nullopt, Value(std::move(body)), 200);
  co_await std::move(posting);
}

QCoro::Task<> JoinApiClient::postDiagnostics(ValueMap report) {
  QCoro::Task<ValueMap> posting =
      send("POST", QStringLiteral("/v1/diagnostics"), std::nullopt, Value(std::move(report)), 202);
  co_await std::move(posting);
}

// A failure in here costs headers, not the call: without build information the list is empty, and
// without a device id it holds only the client header.
QCoro::Task<JoinApiClient::Headers> JoinApiClient::clientHeaders() {
  Headers headers;
  BuildInfo build;
  try {
    QCoro::Task<BuildInfo> loading = BuildInfo::load();
    build = co_await std::move(loading);
  } catch (const std::exception&) {
    // Without the build information the band list goes without either.
    co_return headers;
  }
  headers.append({"X-QV-Client", (QStringView(kJoinApiClientPlatform).toString() + u'/' + build.version).toUtf8()});
  if (!deviceIdProvider_) co_return headers;
  try {
    QCoro::Task<QString> reading = deviceIdProvider_();
    const QString deviceId = co_await std::move(reading);
    if (!deviceId.isEmpty()) headers.append({"X-QV-Device", deviceId.toUtf8()});
  } catch (const std::exception&) {
    // An unreadable device id only leaves its header out.
  }
  co_return headers;
}

// The parameters are taken by value because the coroutine still needs them after the wait. With a
// body the request is a POST whatever the method says; the method counts only without one.
QCoro::Task<ValueMap> JoinApiClient::send(QByteArray method, QString path, std::optional<QString> idToken,
                                          std::optional<Value> body, int okStatus, Headers extraHeaders) {
  const QString address = baseUrl_ + path;
  // Checked before a request exists, so neither the bearer token nor the body goes to a rejected
  // address.
  if (!isAllowedServiceAddress(address)) {
    throw UnsafeServiceAddressError(QStringLiteral("The band service address is neither HTTPS nor loopback"));
  }
  QNetworkRequest request{QUrl(address, QUrl::StrictMode)};
  if (idToken) request.setRawHeader("Authorization", "Bearer " + idToken->toUtf8());
  for (const auto& [name, value] : extraHeaders) request.setRawHeader(name, value);
  // Qt leaves the reply to the caller; owned here, it is deleted on every way out, the exceptions
  // included.
  std::unique_ptr<QNetworkReply> reply;
  if (body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    reply.reset(network_->post(request, writeJson(*body).toUtf8()));
  } else {
    reply.reset(network_->sendCustomRequest(request, method));
  }

  // The limit covers the whole exchange, the answer's body included.
  bool timedOut = false;
  QNetworkReply* running = reply.get();
  // The callback refers to timedOut and the reply, so the timer is declared after both and is
  // destroyed before them.
  const std::unique_ptr<OneShotTimer> limit = timers_.start(postTimeout_, [&timedOut, running] {
    // An answer that finished just before the limit fired is kept.
    if (!running->isRunning()) return;
    // Set before abort(), because abort() emits finished() and the waiting coroutine may read the
    // flag during that call.
    timedOut = true;
    running->abort();
  });
  if (reply->isRunning()) co_await qCoro(reply.get()).waitForFinished();

  // Comes first, since an aborted reply can already carry a status and would then pass for a
  // cut-off answer, or lack one and pass for a transport error.
  if (timedOut) throw JoinApiException::timeout();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Only a missing status counts as a transport failure. Qt also reports an HTTP status such as
  // 404 as a reply error, but that answer goes on to refusalOf with its body.
  if (!status.isValid()) throw NetworkTransportError(reply->errorString(), reply->error());
  const QByteArray answer = reply->readAll();
  // Only the one expected status passes; another success status, such as 204 in place of 200, is
  // treated as a refusal too.
  if (status.toInt() != okStatus) throw refusalOf(status.toInt(), *reply, answer);
  std::optional<ValueMap> decoded =
      objectOf(answer, reply->header(QNetworkRequest::ContentTypeHeader).toString().toUtf8());
  if (!decoded) {
    // The path is cut at the question mark, so the operation id and receipt of a status request
    // stay out of the error text.
    throw FormatError(QStringLiteral("The band service answered %1 with a body that is not a JSON object")
                          .arg(path.section(u'?', 0, 0)));
  }
  co_return std::move(*decoded);
}

}  // namespace qv
