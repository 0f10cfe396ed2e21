#pragma once

#include "core/errors.h"
#include "core/stream.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QPromise>
#include <memory>

namespace qv {

// The failure of a stream that ended without the value awaited from it; its
// message is "No element".
class NoElementError : public StateError {
 public:
  explicit NoElementError(std::source_location where = std::source_location::current())
      : StateError(QStringLiteral("No element"), where) {}
};

// The first value of `stream`, or its first error; a stream done without a
// value fails with NoElementError (which the exit guards know).
// Listens once and cancels after. UI thread.
template <class T>
QCoro::Task<T> firstValueOf(Stream<T> stream) {
  struct Outcome {
    QPromise<T> promise;
    bool settled = false;
    void settle(std::function<void(QPromise<T>&)> with) {
      if (settled) return;
      settled = true;
      with(promise);
      promise.finish();
    }
  };
  auto outcome = std::make_shared<Outcome>();
  outcome->promise.start();
  QFuture<T> future = outcome->promise.future();
  Subscription listening = stream.listen(
      [outcome](const T& value) { outcome->settle([&](QPromise<T>& p) { p.addResult(value); }); },
      [outcome](std::exception_ptr error) { outcome->settle([&](QPromise<T>& p) { p.setException(error); }); },
      [outcome] {
        outcome->settle([](QPromise<T>& p) { p.setException(std::make_exception_ptr(NoElementError())); });
      });
  co_return co_await future;
}

}  // namespace qv
