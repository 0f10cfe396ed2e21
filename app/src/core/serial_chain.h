#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QPromise>
#include <functional>
#include <memory>
#include <utility>

namespace qv {

// Runs asynchronous operations strictly one after another, in call order: an
// operation starts only once the one queued before it has finished, whether
// it succeeded or failed. Its result, error included, goes to its own caller
// only; a failure never holds up the operations behind it.
//
// Thread: the thread whose event loop drives the tasks (the UI thread). The
// chain may be destroyed while operations are queued; they still run.
class SerialChain {
 public:
  SerialChain();

  // Queues `operation` and returns its outcome. The operation is called when
  // its turn comes, not before; the returned task starts waiting at once, so
  // the place in the queue is taken by this call even if nobody awaits it.
  template <class T>
  QCoro::Task<T> run(std::function<QCoro::Task<T>()> operation);

 private:
  // Completes when the last queued operation has finished; never fails.
  QFuture<void> tail_;
};

namespace detail {

// Finishes the turn even when the operation throws or is abandoned.
struct TurnDone {
  std::shared_ptr<QPromise<void>> promise;
  ~TurnDone() { promise->finish(); }
};

// A free coroutine: its parameters live in the frame until it ends.
template <class T>
QCoro::Task<T> runInTurn(QFuture<void> previous, std::shared_ptr<QPromise<void>> turn,
                         std::function<QCoro::Task<T>()> operation) {
  TurnDone done{std::move(turn)};
  co_await previous;
  co_return co_await operation();
}

}  // namespace detail

template <class T>
QCoro::Task<T> SerialChain::run(std::function<QCoro::Task<T>()> operation) {
  auto turn = std::make_shared<QPromise<void>>();
  turn->start();
  QFuture<void> previous = std::exchange(tail_, turn->future());
  return detail::runInTurn<T>(std::move(previous), std::move(turn), std::move(operation));
}

}  // namespace qv
