/*
 * Logs first-run failures with their stack, and signals the end of an awaited operation through a
 * promise.
 */
#include "main/shell/home_support.h"

#include "core/errors.h"
#include "core/log.h"

namespace qv::detail {

void logFirstRunFailure(const QString& prefix, std::exception_ptr error) {
  debugLog(prefix + describeException(error) + QLatin1Char('\n') + stackTextOf(error));
}

QCoro::Task<> holdUntilDone(QCoro::Task<> work, std::shared_ptr<QPromise<void>> done) {
  std::exception_ptr failure;
  try {
    co_await std::move(work);
  } catch (...) {
    failure = std::current_exception();
  }
  // Finished before the rethrow, so that a failure does not leave those who wait on the promise
  // hanging.
  done->finish();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qv::detail
