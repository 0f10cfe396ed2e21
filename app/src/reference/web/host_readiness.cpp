/*
 * Stores one outcome and wakes the waiters; a later wait returns or rethrows at once, without the
 * signal.
 */
#include "reference/web/host_readiness.h"

#include <qcoro/qcorosignal.h>

namespace qv {

void HostReadiness::finish(std::exception_ptr error) {
  done_ = true;
  error_ = std::move(error);
  Q_EMIT finished();
}

QCoro::Task<> HostReadiness::wait() {
  if (!done_) co_await qCoro(this, &HostReadiness::finished);
  if (error_) std::rethrow_exception(error_);
}

}  // namespace qv
