/*
 * Records the outcome before signalling, so waiters resumed by finished, and those arriving later,
 * read the same result.
 */
#include "reference/web/pending_completion.h"

#include <qcoro/qcorosignal.h>

namespace qv {

void PendingCompletion::finish(std::exception_ptr error) {
  done_ = true;
  error_ = std::move(error);
  Q_EMIT finished();
}

QCoro::Task<> PendingCompletion::wait() {
  if (!done_) co_await qCoro(this, &PendingCompletion::finished);
  if (error_) std::rethrow_exception(error_);
}

}  // namespace qv
