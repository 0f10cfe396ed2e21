/*
 * Sends one GET and turns its outcome into either an OEmbedAnswer or a thrown OEmbedRequestError.
 * The two early ends of the wait are sorted out before the reply's own status and error are read.
 * An HTTP error status counts as an answer, so callers can tell a 404 from a dead connection.
 */
#include "reference/metadata/oembed_request.h"

#include "net/reply_deadline.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

namespace qv {

QCoro::Task<OEmbedAnswer> getOEmbed(QNetworkAccessManager& network, QString endpoint,
                                    QList<std::pair<QString, QString>> query, std::chrono::milliseconds deadline) {
  QString encoded;
  for (const auto& [name, value] : query) {
    if (!encoded.isEmpty()) encoded += u'&';
    // Encoding name and value separately keeps a link inside one value: "a=b&c" becomes
    // "a%3Db%26c" and cannot split the query.
    encoded +=
        QString::fromLatin1(QUrl::toPercentEncoding(name)) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
  }
  QUrl url(endpoint, QUrl::StrictMode);
  url.setQuery(encoded, QUrl::StrictMode);
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(3);
  std::unique_ptr<QNetworkReply> reply(network.get(request));

  QCoro::Task<ReplyWaitEnd> waiting = awaitReplyWithin(*reply, deadline, kOEmbedBodyLimit);
  const ReplyWaitEnd end = co_await std::move(waiting);

  if (end == ReplyWaitEnd::timedOut)
    throw OEmbedRequestError(QStringLiteral("oEmbed request timed out: ") + url.toString());
  if (end == ReplyWaitEnd::bodyTooLarge)
    throw OEmbedRequestError(QStringLiteral("oEmbed answer over 1 MiB: ") + url.toString());
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  // Qt numbers connection and proxy errors below ContentAccessDenied and those made from HTTP
  // statuses from there on, so a 404 or 503 passes as an answer. A reply without a status fails
  // whatever its error.
  const bool transportFailure = error == QNetworkReply::TooManyRedirectsError ||
                                error == QNetworkReply::InsecureRedirectError || !status.isValid() ||
                                (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied);
  if (transportFailure) throw OEmbedRequestError(QStringLiteral("oEmbed request failed: ") + reply->errorString());
  OEmbedAnswer answer;
  answer.status = status.toInt();
  answer.retryAfter = reply->rawHeader("retry-after");
  answer.body = reply->readAll();
  // Checked again on the bytes actually read: exactly 1 MiB passes, one byte more fails.
  if (answer.body.size() > kOEmbedBodyLimit)
    throw OEmbedRequestError(QStringLiteral("oEmbed answer over 1 MiB: ") + url.toString());
  co_return answer;
}

QNetworkAccessManager& oEmbedNetworkAccess() {
  static QNetworkAccessManager* manager = new QNetworkAccessManager;  // lives as long as the process
  return *manager;
}

}  // namespace qv
