/*
 * Sends one JSON POST and turns its end into a RestOutcome. The reply's finished signal and the
 * timer both finish one shared promise; the coroutine awaits it, then tells by timedOut which case
 * it has. Only a refused address is reported by an exception here.
 */
#include "auth/rest_exchange.h"

#include "band_service/join_api_client.h"
#include "config/env_config.h"
#include "core/one_shot_timers.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <memory>

namespace qv {

QCoro::Task<RestOutcome> postJson(QNetworkAccessManager& network, QString address, QByteArray body, RestHeaders headers,
                                  std::chrono::milliseconds limit, OneShotTimers& timers) {
  if (!isAllowedServiceAddress(address)) {
    throw UnsafeServiceAddressError(QStringLiteral("The sign-in service address is neither HTTPS nor loopback"));
  }
  QNetworkRequest request{QUrl(address)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  std::unique_ptr<QNetworkReply> reply(network.post(request, body));

  auto ended = std::make_shared<QPromise<void>>();
  ended->start();
  QFuture<void> endedFuture = ended->future();
  auto timedOut = std::make_shared<bool>(false);
  // The reply and the timer may both get here, and a promise is finished only once.
  auto finish = [ended] {
    if (!ended->future().isFinished()) ended->finish();
  };
  const QMetaObject::Connection onFinished = QObject::connect(reply.get(), &QNetworkReply::finished, finish);
  auto timer = timers.start(limit, [finish, timedOut] {
    *timedOut = true;
    finish();
  });
  if (reply->isFinished()) finish();
  co_await endedFuture;
  QObject::disconnect(onFinished);
  timer.reset();

  RestOutcome outcome;
  // Tested first, so a timeout wins even if the reply has finished in the meantime.
  if (*timedOut) {
    reply->abort();
    outcome.end = RestOutcome::End::timedOut;
    co_return outcome;
  }
  // A status exists only if an HTTP answer came. A 404 or 500 therefore counts as answered, while
  // a failed connection keeps the default end, failed.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) {
    outcome.errorText = reply->errorString();
    co_return outcome;
  }
  outcome.end = RestOutcome::End::answered;
  outcome.status = status.toInt();
  outcome.body = reply->readAll();
  co_return outcome;
}

// The range 0x21 to 0x7e leaves out the space (0x20), CR and LF, so "a b" is refused.
bool isHeaderSafeToken(const QString& token) {
  if (token.isEmpty()) return false;
  for (const QChar c : token) {
    if (c.unicode() < 0x21 || c.unicode() > 0x7e) return false;
  }
  return true;
}

}  // namespace qv
