#include "reference/metadata/oembed_request.h"

#include <qcoro/qcorotimer.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace qv {

QCoro::Task<OEmbedAnswer> getOEmbed(QNetworkAccessManager& network, QString endpoint,
                                    QList<std::pair<QString, QString>> query, std::chrono::milliseconds deadline) {
  QString encoded;
  for (const auto& [name, value] : query) {
    if (!encoded.isEmpty()) encoded += u'&';
    encoded +=
        QString::fromLatin1(QUrl::toPercentEncoding(name)) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
  }
  QUrl url(endpoint, QUrl::StrictMode);
  url.setQuery(encoded, QUrl::StrictMode);
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(3);
  std::unique_ptr<QNetworkReply> reply(network.get(request));

  // One timer settles the wait: at the end of the reply, at the deadline,
  // or at once when the body grows past the limit.
  bool cutAtDeadline = false;
  bool tooLarge = false;
  QTimer settled;
  settled.setSingleShot(true);
  QObject::connect(&settled, &QTimer::timeout, reply.get(), [&] {
    if (reply->isRunning()) {
      cutAtDeadline = !tooLarge;
      reply->abort();
    }
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &settled, [&settled] { settled.start(0); });
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &settled, [&](qint64 received, qint64) {
    if (received > kOEmbedBodyLimit && !tooLarge) {
      tooLarge = true;
      settled.start(0);
    }
  });
  settled.start(deadline);
  if (reply->isRunning()) co_await settled;
  // The timeout handler above has run by now: a reply still running was aborted.

  if (cutAtDeadline) throw OEmbedRequestError(QStringLiteral("oEmbed request timed out: ") + url.toString());
  if (tooLarge) throw OEmbedRequestError(QStringLiteral("oEmbed answer over 1 MiB: ") + url.toString());
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  const bool transportFailure = error == QNetworkReply::TooManyRedirectsError ||
                                error == QNetworkReply::InsecureRedirectError || !status.isValid() ||
                                (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied);
  if (transportFailure) throw OEmbedRequestError(QStringLiteral("oEmbed request failed: ") + reply->errorString());
  OEmbedAnswer answer;
  answer.status = status.toInt();
  answer.retryAfter = reply->rawHeader("retry-after");
  answer.body = reply->readAll();
  if (answer.body.size() > kOEmbedBodyLimit)
    throw OEmbedRequestError(QStringLiteral("oEmbed answer over 1 MiB: ") + url.toString());
  co_return answer;
}

QNetworkAccessManager& oEmbedNetworkAccess() {
  static QNetworkAccessManager* manager = new QNetworkAccessManager;  // lives as long as the process
  return *manager;
}

}  // namespace qv
