#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace qv {

// Runs `work` and settles the started `promise` with its value or its
// exception, then finishes it.
template <class R, class F>
void settleWithOutcome(QPromise<R>& promise, F& work) {
  try {
    if constexpr (std::is_void_v<R>) {
      work();
    } else {
      promise.addResult(work());
    }
  } catch (...) {
    promise.setException(std::current_exception());
  }
  promise.finish();
}

// Runs `work` once on a thread of the global pool and gives its outcome as
// a future (await it with co_await, qcorofuture.h). An exception of `work`
// reaches the awaiting side unchanged, with its own type (QtConcurrent::run
// would wrap every non-Qt exception in QUnhandledException).
//
// `work` must not touch objects of the calling thread; it is moved to the
// worker and destroyed there.
template <class F>
auto runOnWorker(F work) -> QFuture<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  auto promise = std::make_shared<QPromise<R>>();
  promise->start();
  QFuture<R> future = promise->future();
  QThreadPool::globalInstance()->start(
      [promise, work = std::move(work)]() mutable { settleWithOutcome(*promise, work); });
  return future;
}

// Lets go of `value` on a thread of the global pool: freeing a large
// structure (thousands of rows and their texts) would hold the calling
// thread for a frame or more. Freed there only when no copy elsewhere shares
// its data; `value` must be safe to hand across threads.
template <class T>
void releaseOnWorker(T value) {
  QThreadPool::globalInstance()->start([held = std::move(value)]() mutable { T gone = std::move(held); });
}

}  // namespace qv
