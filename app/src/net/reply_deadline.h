#pragma once

#include <qcoro/qcorotask.h>
#include <QtGlobal>
#include <chrono>

class QNetworkReply;

namespace qv {

// How a bounded wait for a reply ended.
enum class ReplyWaitEnd {
  finished,      // the reply ended by itself (successfully or not)
  timedOut,      // it was still running at the limit and was aborted
  bodyTooLarge,  // its body grew past the body limit; aborted unless it had ended
};

// Waits until `reply` has finished, for at most `limit` over the whole
// exchange: a transfer time-out alone bounds only the silences of a slowly
// trickling body. A reply still running at the limit is aborted, and so is
// one whose body grows past `bodyLimit` bytes (no limit when negative), at
// once. The reply must outlive the wait. UI thread (or the thread of the
// reply).
QCoro::Task<ReplyWaitEnd> awaitReplyWithin(QNetworkReply& reply, std::chrono::milliseconds limit,
                                           qint64 bodyLimit = -1);

}  // namespace qv
