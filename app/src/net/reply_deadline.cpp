#include "net/reply_deadline.h"

#include <qcoro/qcorotimer.h>
#include <QNetworkReply>
#include <QTimer>

namespace qv {

QCoro::Task<ReplyWaitEnd> awaitReplyWithin(QNetworkReply& reply, std::chrono::milliseconds limit, qint64 bodyLimit) {
  // One timer settles the wait: at the end of the reply, at the limit, or
  // at once when the body grows too large.
  ReplyWaitEnd end = ReplyWaitEnd::finished;
  bool tooLarge = false;
  QTimer settled;
  settled.setSingleShot(true);
  QObject::connect(&settled, &QTimer::timeout, &reply, [&] {
    if (reply.isRunning()) {
      if (!tooLarge) end = ReplyWaitEnd::timedOut;
      reply.abort();
    }
  });
  QObject::connect(&reply, &QNetworkReply::finished, &settled, [&settled] { settled.start(0); });
  if (bodyLimit >= 0) {
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &settled, [&](qint64 received, qint64) {
      if (received > bodyLimit && !tooLarge) {
        tooLarge = true;
        settled.start(0);
      }
    });
  }
  settled.start(limit);
  if (reply.isRunning()) co_await settled;
  // The timeout handler has run by now: a reply still running was aborted.
  if (tooLarge) end = ReplyWaitEnd::bodyTooLarge;
  co_return end;
}

}  // namespace qv
