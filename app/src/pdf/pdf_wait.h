#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace qv {

// Awaits an engine job for at most `limit`: its value, its failure, or
// nothing when the limit passed first; what the job gives after that is
// dropped (an open the caller gives up on goes to PdfEngine::abandonOpen).
// UI thread.
template <class T>
QCoro::Task<std::optional<T>> awaitPdfJob(QFuture<T> job, std::chrono::milliseconds limit) {
  struct Race {
    QPromise<std::optional<T>> outcome;
    bool settled = false;
  };
  auto race = std::make_shared<Race>();
  race->outcome.start();
  QObject* loop = QCoreApplication::instance();
  QTimer::singleShot(limit, loop, [race] {
    if (race->settled) return;
    race->settled = true;
    race->outcome.addResult(std::nullopt);
    race->outcome.finish();
  });
  job.then(loop, [race](QFuture<T> done) {
    if (race->settled) return;
    try {
      T value = done.result();
      race->settled = true;
      race->outcome.addResult(std::optional<T>(std::move(value)));
    } catch (...) {
      race->settled = true;
      race->outcome.setException(std::current_exception());
    }
    race->outcome.finish();
  });
  QFuture<std::optional<T>> outcome = race->outcome.future();
  std::optional<T> value = co_await outcome;
  co_return value;
}

}  // namespace qv
