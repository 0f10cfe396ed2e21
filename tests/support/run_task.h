#pragma once

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qv::test {

// Thrown when a task or condition did not finish within its time limit.
class TimedOut : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void failTimedOut(const char* what, std::chrono::milliseconds limit);

// Turns the event loop until `done()` holds or `limit` passes (then throws
// TimedOut). Returns how many loop turns it took, so tests can show that
// the loop kept turning meanwhile.
int pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Turns the event loop for `duration`, handling every event that arrives.
// Only for waits on real time (a timer's interval, another thread or
// process); queued work is waited for with drainEvents.
void pumpFor(std::chrono::milliseconds duration);

// Runs the work queued on this thread's event loop, deferred deletes
// included, and whatever that work queues in turn, until a turn of the loop
// runs nothing but its own sentinel; throws TimedOut when that takes longer
// than `limit`. Does not wait for timers that are not yet due nor for other
// threads.
void drainEvents(std::chrono::milliseconds limit = std::chrono::seconds(10));

namespace detail {
template <class T>
struct Outcome {
  bool finished = false;
  std::optional<T> result;
  std::exception_ptr error;
};
struct VoidOutcome {
  bool finished = false;
  std::exception_ptr error;
};

// Free coroutines, not lambdas: a coroutine lambda's captures die with the
// lambda object, before the frame resumes. The outcome is shared so that a
// task abandoned on time-out can still finish safely.
template <class T>
QCoro::Task<> awaitInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
  try {
    out->result.emplace(co_await std::move(task));
  } catch (...) {
    out->error = std::current_exception();
  }
  out->finished = true;
}

inline QCoro::Task<> awaitVoid(QCoro::Task<> task, std::shared_ptr<VoidOutcome> out) {
  try {
    co_await std::move(task);
  } catch (...) {
    out->error = std::current_exception();
  }
  out->finished = true;
}
}  // namespace detail

// Runs `task` to completion on the event loop and returns its result, or
// rethrows its exception. Throws TimedOut past `limit`; the task is then
// abandoned and may still finish later.
template <class T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto out = std::make_shared<detail::Outcome<T>>();
  auto watcher = detail::awaitInto(std::move(task), out);
  pumpUntil([&] { return out->finished; }, limit);
  if (out->error) std::rethrow_exception(out->error);
  return std::move(*out->result);
}

inline void runTask(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto out = std::make_shared<detail::VoidOutcome>();
  auto watcher = detail::awaitVoid(std::move(task), out);
  pumpUntil([&] { return out->finished; }, limit);
  if (out->error) std::rethrow_exception(out->error);
}

}  // namespace qv::test
