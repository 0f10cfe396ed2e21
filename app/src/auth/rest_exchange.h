#pragma once

// One JSON POST to a sign-in REST service, bounded by a named timer.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <utility>

class QNetworkAccessManager;

namespace qv {

class OneShotTimers;

// How one POST ended: with an HTTP answer (status, body), at the limit
// (the request was aborted), or without any answer (errorText says why).
struct RestOutcome {
  enum class End { answered, timedOut, failed } end = End::failed;
  int status = 0;
  QByteArray body;
  QString errorText;
};

using RestHeaders = QList<std::pair<QByteArray, QByteArray>>;

// POSTs `body` as "application/json" to `address` with `headers`, waiting at
// most `limit` as `timers` count it. Throws UnsafeServiceAddressError, before
// sending anything, for an address that is neither HTTPS nor plain HTTP to a
// loopback host. Neither the address, the headers nor the body are logged:
// they carry keys and tokens. `network` and `timers` must outlive the call.
// UI thread.
QCoro::Task<RestOutcome> postJson(QNetworkAccessManager& network, QString address, QByteArray body, RestHeaders headers,
                                  std::chrono::milliseconds limit, OneShotTimers& timers);

// Whether `token` may go into a header: non-empty, printable ASCII, no
// blanks (a token from a hostile answer could otherwise split the header).
bool isHeaderSafeToken(const QString& token);

}  // namespace qv
