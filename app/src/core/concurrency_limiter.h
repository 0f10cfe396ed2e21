#pragma once

#include <qcoro/qcorotask.h>
#include <coroutine>
#include <deque>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv {

namespace limiter_detail {
template <class>
struct TaskResult;
template <class T>
struct TaskResult<QCoro::Task<T>> {
  using type = T;
};
}  // namespace limiter_detail

// Runs at most a fixed number of asynchronous tasks at once; the rest wait
// and are served strictly in arrival order. A released waiter takes over the
// slot of the task that ended, so the running count stays. There is no
// cancellation: a waiter whose caller lost interest still runs in turn.
//
// Thread: one event loop (the UI thread). The limiter must outlive every
// task it runs.
class ConcurrencyLimiter {
 public:
  explicit ConcurrencyLimiter(int maxRunning = 4) : max_(maxRunning) {}
  ConcurrencyLimiter(const ConcurrencyLimiter&) = delete;
  ConcurrencyLimiter& operator=(const ConcurrencyLimiter&) = delete;

  // Runs `start()` once a slot is free and gives its result, or passes its
  // error on; either way the slot goes to the oldest waiter.
  template <class Start>
  auto run(Start start) -> std::invoke_result_t<Start&> {
    Slot slot{this};
    co_await slot;
    using Result = typename limiter_detail::TaskResult<std::invoke_result_t<Start&>>::type;
    if constexpr (std::is_void_v<Result>) {
      try {
        auto task = start();
        co_await std::move(task);
      } catch (...) {
        release();
        throw;
      }
      release();
    } else {
      std::optional<Result> result;
      try {
        auto task = start();
        result.emplace(co_await std::move(task));
      } catch (...) {
        release();
        throw;
      }
      release();
      co_return std::move(*result);
    }
  }

  // The waiters queued for a slot.
  int pendingCount() const { return static_cast<int>(waiters_.size()); }
  // The tasks holding a slot.
  int runningCount() const { return running_; }

 private:
  struct Slot {
    ConcurrencyLimiter* limiter;
    bool await_ready() {
      if (limiter->running_ >= limiter->max_) return false;
      ++limiter->running_;
      return true;
    }
    void await_suspend(std::coroutine_handle<> waiter) { limiter->waiters_.push_back(waiter); }
    void await_resume() {}
  };

  // Hands the slot to the oldest waiter, resumed at once, or frees it.
  void release() {
    if (waiters_.empty()) {
      --running_;
      return;
    }
    const std::coroutine_handle<> next = waiters_.front();
    waiters_.pop_front();
    next.resume();
  }

  int max_;
  int running_ = 0;
  std::deque<std::coroutine_handle<>> waiters_;
};

}  // namespace qv
