#pragma once

#include "core/errors.h"
#include "core/stream.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QPromise>
#include <memory>

namespace qv {

// The first value of `stream`, or its first error; a stream done without a
// value fails with the StateError "No element" (which the exit guards know).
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
        outcome->settle(
            [](QPromise<T>& p) { p.setException(std::make_exception_ptr(StateError(QStringLiteral("No element")))); });
      });
  co_return co_await future;
}

}  // namespace qv
