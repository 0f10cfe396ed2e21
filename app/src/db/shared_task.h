#pragma once

// Internal to the database layer: a task whose one outcome many may await
// (memoised results such as close()).

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QPromise>
#include <memory>

namespace qv::detail {

inline QCoro::Task<> fulfil(QCoro::Task<> task, std::shared_ptr<QPromise<void>> promise) {
  try {
    co_await std::move(task);
  } catch (...) {
    promise->setException(std::current_exception());
  }
  promise->finish();
}

// Runs `task` to its end; the future finishes with its outcome, its
// exception kept as it is. Await the future with co_await (qcorofuture.h).
inline QFuture<void> shareTask(QCoro::Task<> task) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> future = promise->future();
  (void)fulfil(std::move(task), std::move(promise));  // the frame frees itself when done
  return future;
}

}  // namespace qv::detail
