#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QPromise>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace qv {

namespace shared_result_detail {
template <class T>
QCoro::Task<> fulfil(QCoro::Task<T> task, std::shared_ptr<QPromise<T>> promise) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      promise->addResult(co_await std::move(task));
    }
  } catch (...) {
    promise->setException(std::current_exception());
  }
  promise->finish();
}
}  // namespace shared_result_detail

// Lets `task` run on its own and gives its outcome, a failure included (its
// exception kept as it is), to every waiter of the returned future (awaited
// with qcorofuture.h).
template <class T>
QFuture<T> shareTask(QCoro::Task<T> task) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> future = promise->future();
  (void)shared_result_detail::fulfil(std::move(task), std::move(promise));  // the frame frees itself when done
  return future;
}

// The one outcome of an operation that many places may ask for: the first
// get() starts the operation, and every caller, the first included, receives
// that same outcome, a failure included. Nothing is retried: a failed first
// attempt stays the answer for the life of this object (a process-wide
// static makes it once per process).
//
// Thread: the thread whose event loop drives the tasks (the UI thread).
// T must be copyable; each caller receives its own copy.
template <class T>
class SharedResult {
 public:
  // The shared outcome; `start` runs only on the first call.
  QCoro::Task<T> get(const std::function<QCoro::Task<T>()>& start) {
    if (!future_) future_ = shareTask(start());
    return awaitShared(*future_);
  }

  // True once the first get() has started the operation.
  bool hasStarted() const { return future_.has_value(); }

  // Tests only: forgets the outcome so that the next get() starts again.
  void resetForTesting() { future_.reset(); }

 private:
  static QCoro::Task<T> awaitShared(QFuture<T> future) { co_return co_await future; }

  std::optional<QFuture<T>> future_;
};

}  // namespace qv
