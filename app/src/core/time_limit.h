#pragma once

#include "core/background_task.h"
#include "core/errors.h"
#include "core/one_shot_timers.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QPromise>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace qv {

// A call that did not finish within its time limit.
class TimeoutError : public QvError {
 public:
  using QvError::QvError;
};

namespace detail {

// Whichever of the task and the timer settles first decides.
template <class T>
struct TimeLimitRace {
  using Result = std::conditional_t<std::is_void_v<T>, bool, T>;
  QPromise<void> settled;
  std::optional<Result> result;
  std::exception_ptr error;
  bool done = false;

  bool settle() {
    if (done) return false;
    done = true;
    settled.finish();
    return true;
  }
};

template <class T>
QCoro::Task<> runRaced(QCoro::Task<T> task, std::shared_ptr<TimeLimitRace<T>> race) {
  std::exception_ptr error;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      if (!race->done) race->result.emplace(true);
    } else {
      auto value = co_await std::move(task);
      if (!race->done) race->result.emplace(std::move(value));
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error && !race->done) race->error = error;
  // A failure of a task that lost the race still reaches the log.
  if (!race->settle() && error) std::rethrow_exception(error);
}

}  // namespace detail

// Awaits `task` for at most `limit` (timed by `timers`): its result or
// failure, or TimeoutError "timed out after <n> ms" when the limit passed
// first. The abandoned task runs on, detached; its failure is logged. UI
// thread; `timers` must outlive the call.
template <class T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit, OneShotTimers& timers) {
  auto race = std::make_shared<detail::TimeLimitRace<T>>();
  race->settled.start();
  QFuture<void> settled = race->settled.future();
  const auto timer = timers.start(limit, [race] { race->settle(); });
  runDetached(QStringLiteral("A time-limited call"), detail::runRaced<T>(std::move(task), race));
  co_await settled;
  if (race->error) std::rethrow_exception(race->error);
  if (!race->result) throw TimeoutError(QStringLiteral("timed out after %1 ms").arg(limit.count()));
  if constexpr (!std::is_void_v<T>) {
    T value = std::move(*race->result);
    co_return value;
  }
}

}  // namespace qv
