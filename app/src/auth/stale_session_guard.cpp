/*
 * Judges at start-up whether a stored session would stall on its first token refresh. The store
 * keeps the expiry of the last ID token in a small JSON file; windowsStartupWouldHang looks at
 * that expiry first and falls back on a network probe when it is not fresh. secureTokenReachable
 * is such a probe, racing one request against a timer. An unreadable file gives no expiry, which
 * leaves the decision to the probe.
 */
#include "auth/stale_session_guard.h"

#include "auth/replace_file.h"
#include "auth/token_claims.h"
#include "config/env_config.h"
#include "core/file_system.h"
#include "core/log.h"
#include "core/one_shot_timers.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QUrl>
#include <memory>

namespace qv {

WindowsTokenExpiryStore WindowsTokenExpiryStore::inDataDirectory(const QString& dataDirectory) {
  return WindowsTokenExpiryStore(joinPath(dataDirectory, QStringLiteral("auth_token_expiry.json")));
}

std::optional<QDateTime> WindowsTokenExpiryStore::read() const {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  try {
    const Value object = parseJson(QString::fromUtf8(file.readAll()));
    const Value* exp = object.member(QStringLiteral("exp"));
    if (!exp || !exp->isInt()) return std::nullopt;
    const qint64 seconds = exp->toInt();
    if (seconds < 0 || seconds > 253'402'300'799) return std::nullopt;  // past year 9999
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

void WindowsTokenExpiryStore::record(const QString& idToken) {
  const ValueMap claims = decodeClaims(idToken);
  const Value* exp = claims.get(QStringLiteral("exp"));
  // The negated comparison also turns away NaN, and the bound keeps the cast to qint64 in range.
  if (!exp || !exp->isNumber() || !(std::abs(exp->toDouble()) < 1e15)) return;
  const qint64 seconds = static_cast<qint64>(exp->toDouble());
  // exp_ starts empty in each new store, so its first usable token is written even if the file
  // already holds that expiry.
  if (exp_ == seconds) return;
  exp_ = seconds;
  try {
    ValueMap object;
    object.set(QStringLiteral("exp"), seconds);
    replaceFile(path_, writeJson(Value(std::move(object))).toUtf8());
  } catch (const std::exception&) {
    exp_.reset();
    debugLog(QStringLiteral("Token expiry record failed (ignored): ") + describeException(std::current_exception()));
  }
}

QCoro::Task<bool> windowsStartupWouldHang(bool present, QDateTime now, std::function<QCoro::Task<bool>()> probe,
                                          std::optional<QDateTime> expiry) {
  if (!present) co_return false;
  if (expiry) {
    const qint64 ahead = now.secsTo(*expiry);
    // With now at 12:00:00, an expiry at 12:10:00 is 600 s ahead and still probed, while 12:10:01
    // to 13:00:00 skips the probe.
    if (ahead > kFreshExpiryMin.count() && ahead <= kFreshExpiryMax.count()) co_return false;
  }
  QCoro::Task<bool> probing = probe();
  const bool reachable = co_await std::move(probing);
  co_return !reachable;
}

QCoro::Task<bool> secureTokenReachable(QString address, OneShotTimers& timers) {
  const QUrl url(address);
  if (!url.isValid() || !isAllowedServiceAddress(address)) co_return false;
  QUrl root;
  root.setScheme(url.scheme());
  root.setHost(url.host());
  if (url.port() > 0) root.setPort(url.port());
  root.setPath(QStringLiteral("/"));
  QNetworkAccessManager network;
  QNetworkRequest request(root);
  request.setTransferTimeout(static_cast<int>(kTokenServiceProbeLimit.count()));
  std::unique_ptr<QNetworkReply> reply(network.get(request));
  auto ended = std::make_shared<QPromise<void>>();
  ended->start();
  QFuture<void> endedFuture = ended->future();
  // Both the reply and the timer call this, and the promise must be finished only once.
  auto finish = [ended] {
    if (!ended->future().isFinished()) ended->finish();
  };
  const QMetaObject::Connection onFinished = QObject::connect(reply.get(), &QNetworkReply::finished, finish);
  auto timer = timers.start(kTokenServiceProbeLimit, finish);
  if (reply->isFinished()) finish();
  co_await endedFuture;
  QObject::disconnect(onFinished);
  timer.reset();
  // A refused connection also finishes the reply but carries no HTTP status, so it counts as no
  // answer.
  const bool answered = reply->isFinished() && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  reply->abort();
  co_return answered;
}

}  // namespace qv
