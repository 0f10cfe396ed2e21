#include "band_service/join_api_client.h"

#include "config/env_config.h"
#include "net/reply_deadline.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace qv {
namespace {

// The body's "error" when it is a JSON object carrying a text one.
QString errorCodeOf(const QByteArray& body) {
  if (body.isEmpty()) return QStringLiteral("unknown");
  try {
    const Value decoded = parseJson(QString::fromUtf8(body));
    const Value* error = decoded.member(QStringLiteral("error"));
    if (error && error->isString()) return error->toString();
  } catch (const FormatError&) {
    // An HTML error page or other text: no code.
  }
  return QStringLiteral("unknown");
}

}  // namespace

JoinApiException::JoinApiException(int status, QString error, std::source_location where)
    : QvError(QStringLiteral("JoinApiException(%1 %2)").arg(status).arg(error), where),
      status_(status),
      error_(std::move(error)) {}

JoinApiClient::JoinApiClient(QString baseUrl, std::chrono::milliseconds postTimeout)
    : baseUrl_(std::move(baseUrl)), postTimeout_(postTimeout), network_(std::make_unique<QNetworkAccessManager>()) {}

JoinApiClient::~JoinApiClient() = default;

QCoro::Task<> JoinApiClient::pingTelemetry(TelemetryPing ping) {
  ValueMap body;
  body.set(QStringLiteral("installId"), ping.installId);
  body.set(QStringLiteral("platform"), u"windows");
  body.set(QStringLiteral("osVersion"), ping.osVersion);
  if (ping.desktop) body.set(QStringLiteral("desktop"), *ping.desktop);
  if (ping.session) body.set(QStringLiteral("session"), *ping.session);
  body.set(QStringLiteral("appVersion"), ping.appVersion);
  body.set(QStringLiteral("event"), u"app_open");
  body.set(QStringLiteral("clientTimestamp"), ping.clientTimestampMs);
  body.set(QStringLiteral("firstLaunch"), ping.firstLaunch);
  QCoro::Task<> posting = post(QStringLiteral("/v1/telemetry"), Value(std::move(body)), 200);
  co_await std::move(posting);
}

QCoro::Task<> JoinApiClient::postDiagnostics(ValueMap report) {
  QCoro::Task<> posting = post(QStringLiteral("/v1/diagnostics"), Value(std::move(report)), 202);
  co_await std::move(posting);
}

QCoro::Task<> JoinApiClient::post(QString path, Value body, int okStatus) {
  const QString address = baseUrl_ + path;
  if (!isAllowedServiceAddress(address)) {
    throw UnsafeServiceAddressError(QStringLiteral("The band service address is neither HTTPS nor loopback"));
  }
  QNetworkRequest request{QUrl(address)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  std::unique_ptr<QNetworkReply> reply(network_->post(request, writeJson(body).toUtf8()));

  // The limit covers the whole exchange, the answer's body included.
  QCoro::Task<ReplyWaitEnd> waiting = awaitReplyWithin(*reply, postTimeout_);
  const ReplyWaitEnd end = co_await std::move(waiting);

  if (end == ReplyWaitEnd::timedOut) throw JoinApiException(0, QStringLiteral("timeout"));
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) throw NetworkTransportError(reply->errorString());
  if (status.toInt() == okStatus) co_return;
  throw JoinApiException(status.toInt(), errorCodeOf(reply->readAll()));
}

}  // namespace qv
