#pragma once

#include "core/errors.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;

namespace qv {

// An oEmbed request that got no HTTP answer: refused or reset, cut at its
// deadline, redirected too often or to a less safe scheme, or with a body
// over the limit.
class OEmbedRequestError : public QvError {
 public:
  using QvError::QvError;
};

// The HTTP answer of an oEmbed endpoint.
struct OEmbedAnswer {
  int status = 0;
  // The "retry-after" header as sent, empty when absent.
  QByteArray retryAfter;
  QByteArray body;
};

// The largest oEmbed body read; a longer one fails the request.
inline constexpr qint64 kOEmbedBodyLimit = 1024 * 1024;

// GETs `endpoint` with the query `query` (each value percent-encoded as one
// query value) and gives the answer, whatever its status. `deadline` bounds
// the whole request, however slowly the body arrives; redirects are followed
// at most 3 times and never from https to http. Fails with
// OEmbedRequestError; never blocks. UI thread.
QCoro::Task<OEmbedAnswer> getOEmbed(QNetworkAccessManager& network, QString endpoint,
                                    QList<std::pair<QString, QString>> query, std::chrono::milliseconds deadline);

// The one network access manager of the oEmbed clients (lives as long as
// the process). UI thread.
QNetworkAccessManager& oEmbedNetworkAccess();

}  // namespace qv
