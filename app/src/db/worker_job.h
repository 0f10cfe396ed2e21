#pragma once

// Internal to the query layer: the unit of work handed to a database worker
// and the reply through which its outcome comes back to the UI thread.

#include "db/sql_value.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qv {
class SqliteConnection;

namespace detail {

// Runs `fn` on the UI thread (the application's main thread) after the
// current event. Callable from any thread.
inline void postToUiThread(std::function<void()> fn) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

// The result of a job that yields nothing.
struct NoValue {};

// The UI side of one outstanding request. Completed once, on the UI thread;
// awaited at most once. Copies share the state.
template <class T>
class Reply {
 public:
  Reply() : s_(std::make_shared<State>()) {}

  // UI thread: completes the reply and resumes its waiter.
  void succeed(T value) const {
    s_->value.emplace(std::move(value));
    finish();
  }
  void fail(std::exception_ptr error) const {
    s_->error = std::move(error);
    finish();
  }
  // Any thread: completes the reply on the UI thread.
  void postSuccess(T value) const {
    postToUiThread([reply = *this, value = std::move(value)]() mutable { reply.succeed(std::move(value)); });
  }
  void postFailure(std::exception_ptr error) const {
    postToUiThread([reply = *this, error] { reply.fail(error); });
  }

  bool await_ready() const noexcept { return s_->done; }
  void await_suspend(std::coroutine_handle<> waiter) const noexcept { s_->waiter = waiter; }
  T await_resume() const {
    if (s_->error) std::rethrow_exception(s_->error);
    return std::move(*s_->value);
  }

 private:
  struct State {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
  };

  void finish() const {
    if (s_->done) return;
    s_->done = true;
    if (auto waiter = std::exchange(s_->waiter, {})) waiter.resume();
  }

  std::shared_ptr<State> s_;
};

// One request for the worker. Exactly one of run and fail is called, once.
struct WorkerJob {
  // On the worker: does the work and posts the reply; returns the failure,
  // if any.
  std::function<std::exception_ptr(SqliteConnection&)> run;
  // On any thread: posts `error` as the reply without running.
  std::function<void(std::exception_ptr)> fail;
  // A failure leaves the connection unusable: it is closed and every later
  // job fails with the same error (the opening migration).
  bool fatalOnFailure = false;
  // Runs only while the connection is inside a transaction; a transaction
  // that SQLite already rolled back on its own must not go on in autocommit.
  bool requireTransaction = false;
  // The worker's last job: SQLite is closed before `run` is called.
  bool stop = false;
  // For the statement trace; empty for jobs that are not one statement.
  QString sql;
  SqlArgs args;
  // A statement run once per values list: traced once per list instead of
  // with `args`.
  QList<SqlArgs> argsEach;
};

// A job whose `work(connection)` yields the reply's value.
template <class T, class Work>
WorkerJob makeJob(Reply<T> reply, Work work) {
  WorkerJob job;
  job.run = [reply, work = std::move(work)](SqliteConnection& connection) -> std::exception_ptr {
    try {
      reply.postSuccess(work(connection));
      return nullptr;
    } catch (...) {
      auto error = std::current_exception();
      reply.postFailure(error);
      return error;
    }
  };
  job.fail = [reply](std::exception_ptr error) { reply.postFailure(std::move(error)); };
  return job;
}

}  // namespace detail
}  // namespace qv
