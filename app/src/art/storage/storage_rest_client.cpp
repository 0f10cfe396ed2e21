#include "art/storage/storage_rest_client.h"

#include "config/env_config.h"
#include "core/plain_value.h"
#include "keyboard/one_shot_timers.h"

#include <qcoro/qcorosignal.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

namespace qv {
namespace {

QString codeForStatus(int status) {
  switch (status) {
    case 404: return QStringLiteral("object-not-found");
    case 401: return QStringLiteral("unauthenticated");
    case 403: return QStringLiteral("unauthorized");
    default: return QStringLiteral("unknown");
  }
}

// Every character but the unreserved ones percent-encoded, "/" included:
// QUrlQuery and QUrl's path setters would leave slashes as they are.
QByteArray component(const QString& text) { return QUrl::toPercentEncoding(text); }

QUrl exactUrl(const QByteArray& encoded) { return QUrl::fromEncoded(encoded, QUrl::StrictMode); }

bool isSuccess(int status) { return status >= 200 && status <= 299; }

// Transport failures (connection, name, TLS, proxy, an aborted or cut-off
// body) as opposed to the HTTP statuses Qt also reports as errors.
bool isTransportFailure(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

}  // namespace

StorageRestException::StorageRestException(QString code, QString serviceMessage, std::optional<int> statusCode,
                                           std::source_location where)
    : CodedError(code, QStringLiteral("StorageRestException(%1: %2)").arg(code, serviceMessage), where),
      serviceMessage_(std::move(serviceMessage)),
      statusCode_(statusCode) {}

StorageRestException storageExceptionFor(int status, const QByteArray& body) {
  QString message = QStringLiteral("HTTP %1").arg(status);
  try {
    const Value decoded = parseJson(QString::fromUtf8(body));
    const Value* error = decoded.member(QStringLiteral("error"));
    const Value* text = error ? error->member(QStringLiteral("message")) : nullptr;
    if (text && text->isString()) message = text->toString();
  } catch (const QvError&) {
    // Not JSON (an HTML page, nothing): the status stands.
  }
  return StorageRestException(codeForStatus(status), message, status);
}

StorageRestClient::StorageRestClient(QString bucket, StorageRestOptions options)
    : StorageRestClient(std::move(bucket), std::move(options), systemTimers()) {}

StorageRestClient::StorageRestClient(QString bucket, StorageRestOptions options, OneShotTimers& timers)
    : bucket_(std::move(bucket)),
      baseUrl_(options.baseUrl.isEmpty() ? QString::fromLatin1(kStoragePublicBaseUrl) : options.baseUrl),
      options_(std::move(options)),
      timers_(timers),
      network_(std::make_unique<QNetworkAccessManager>()) {
  while (baseUrl_.endsWith(u'/')) baseUrl_.chop(1);
  if (!isAllowedServiceAddress(baseUrl_)) {
    throw ArgumentError(QStringLiteral("The storage address is neither HTTPS nor loopback"));
  }
}

StorageRestClient::~StorageRestClient() = default;

QByteArray StorageRestClient::collectionUrl() const { return baseUrl_.toUtf8() + "/v0/b/" + component(bucket_) + "/o"; }

QByteArray StorageRestClient::objectUrl(const QString& objectName) const {
  return collectionUrl() + "/" + component(objectName);
}

QNetworkRequest StorageRestClient::requestFor(const QByteArray& url, const QString& idToken) const {
  QNetworkRequest request(exactUrl(url));
  request.setRawHeader("Authorization", "Bearer " + idToken.toUtf8());
  // A redirect would carry the token elsewhere.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  return request;
}

QCoro::Task<StorageRestClient::Answer> StorageRestClient::finish(std::unique_ptr<QNetworkReply> reply) {
  // The manager deletes the replies it still has when it goes, and the
  // caller may let it go as it takes the answer, before this frame ends:
  // the reply is deleted here only while it exists.
  QNetworkReply* raw = reply.release();
  const auto dropReply = qScopeGuard([alive = QPointer<QNetworkReply>(raw)] { delete alive.data(); });
  // The idle timer starts again whenever bytes move; a body past the limit
  // is cut off at once.
  bool idle = false;
  bool tooLarge = false;
  std::unique_ptr<OneShotTimer> idleTimer;
  const auto arm = [&] {
    idleTimer = timers_.start(options_.idleLimit, [&idle, raw] {
      idle = true;
      raw->abort();
    });
  };
  arm();
  const qint64 maxBody = options_.maxBodyBytes;
  QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [&arm](qint64, qint64) { arm(); });
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&arm] { arm(); });
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [&, raw, maxBody](qint64 received, qint64 total) {
    if ((received > maxBody || total > maxBody) && !tooLarge) {
      tooLarge = true;
      raw->abort();
      return;
    }
    arm();
  });
  if (raw->isRunning()) co_await qCoro(raw, &QNetworkReply::finished);
  idleTimer.reset();
  QObject::disconnect(raw, nullptr, raw, nullptr);

  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (tooLarge) {
    throw StorageRestException(QStringLiteral("unknown"), QStringLiteral("Body over %1 bytes").arg(maxBody),
                               status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt);
  }
  if (idle) {
    throw StorageRestException(QStringLiteral("network-request-failed"),
                               QStringLiteral("No data moved for %1 s").arg(options_.idleLimit.count() / 1000));
  }
  if (!status.isValid() || isTransportFailure(raw->error())) {
    throw StorageRestException(QStringLiteral("network-request-failed"), raw->errorString());
  }
  Answer answer;
  answer.status = status.toInt();
  answer.body = raw->readAll();
  co_return answer;
}

QCoro::Task<std::optional<QByteArray>> StorageRestClient::getBytes(QString idToken, QString objectName) {
  const QNetworkRequest request = requestFor(objectUrl(objectName) + "?alt=media", idToken);
  std::unique_ptr<QNetworkReply> reply(network_->get(request));
  QCoro::Task<Answer> finishing = finish(std::move(reply));
  Answer answer = co_await std::move(finishing);
  if (answer.status == 404) co_return std::nullopt;
  if (answer.status != 200) throw storageExceptionFor(answer.status, answer.body);
  co_return std::move(answer.body);
}

QCoro::Task<> StorageRestClient::putBytes(QByteArray bytes, QString contentType, QString idToken, QString objectName,
                                          OrderedMap<QString, QString> metadata) {
  QNetworkRequest upload = requestFor(collectionUrl() + "?uploadType=media&name=" + component(objectName), idToken);
  upload.setHeader(QNetworkRequest::ContentTypeHeader, contentType.toUtf8());
  std::unique_ptr<QNetworkReply> posted(network_->post(upload, bytes));
  QCoro::Task<Answer> posting = finish(std::move(posted));
  const Answer stored = co_await std::move(posting);
  if (!isSuccess(stored.status)) throw storageExceptionFor(stored.status, stored.body);
  if (metadata.isEmpty()) co_return;

  ValueMap custom;
  for (const auto& [key, value] : metadata) custom.set(key, Value(value));
  ValueMap patch;
  patch.set(QStringLiteral("metadata"), Value(std::move(custom)));
  QNetworkRequest update = requestFor(objectUrl(objectName), idToken);
  update.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  std::unique_ptr<QNetworkReply> patched(
      network_->sendCustomRequest(update, "PATCH", writeJson(Value(patch)).toUtf8()));
  QCoro::Task<Answer> patching = finish(std::move(patched));
  const Answer updated = co_await std::move(patching);
  if (!isSuccess(updated.status)) throw storageExceptionFor(updated.status, updated.body);
}

QCoro::Task<> StorageRestClient::deleteObject(QString idToken, QString objectName) {
  const QNetworkRequest request = requestFor(objectUrl(objectName), idToken);
  std::unique_ptr<QNetworkReply> reply(network_->deleteResource(request));
  QCoro::Task<Answer> finishing = finish(std::move(reply));
  const Answer answer = co_await std::move(finishing);
  if (!isSuccess(answer.status)) throw storageExceptionFor(answer.status, answer.body);
}

}  // namespace qv
