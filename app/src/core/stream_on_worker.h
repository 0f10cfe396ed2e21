#pragma once

// A stream whose values are mapped on a worker thread: the decoding of a
// watched query's rows into records, kept off the UI thread.

#include "core/background_task.h"
#include "core/stream.h"
#include "core/worker_run.h"

#include <qcoro/qcorofuture.h>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv {

// `upstream`'s values, each mapped by `f` on a thread of the global pool and
// delivered on the listening thread in the order they came. A value that
// comes while another is being mapped waits, and of the waiting values only
// the newest is mapped: a watched query delivers whole snapshots, so a newer
// one makes the older moot. An exception of `f` arrives as an error; the
// upstream's errors and done arrive after the values that came before them.
// Nothing arrives once the listener cancelled.
//
// `f` is copied to the workers: it must touch no object of the listening
// thread, and T and the result must be safe to copy across threads (Qt's
// implicitly shared values are). Listen on a thread with an event loop.
template <class T, class F>
auto mapOnWorker(Stream<T> upstream, F f) -> Stream<std::decay_t<std::invoke_result_t<F&, const T&>>> {
  using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
  return Stream<R>([upstream, f](Sink<R> sink) {
    struct State {
      std::optional<T> waiting;
      // Upstream errors and done, behind the waiting value.
      std::deque<std::exception_ptr> errors;
      bool done = false;
      bool mapping = false;
      Subscription subscription;
    };
    auto state = std::make_shared<State>();
    std::weak_ptr<State> weak = state;
    // Maps the waiting value, else hands on what stands behind it.
    auto pump = std::make_shared<std::function<void()>>();
    *pump = [weak, sink, f, pumpRef = std::weak_ptr<std::function<void()>>(pump)] {
      std::shared_ptr<State> s = weak.lock();
      if (!s || s->mapping || !sink.isActive()) return;
      if (s->waiting) {
        s->mapping = true;
        T value = std::move(*s->waiting);
        s->waiting.reset();
        runDetached(QStringLiteral("Stream mapping on a worker"),
                    [](std::weak_ptr<State> weak, Sink<R> sink, F f, T value,
                       std::weak_ptr<std::function<void()>> pumpRef) -> QCoro::Task<> {
                      std::optional<R> mapped;
                      std::exception_ptr failure;
                      // Made before the await (docs/coroutines.md, 2).
                      auto work = [f, value] { return f(value); };
                      QFuture<R> future = runOnWorker(std::move(work));
                      try {
                        mapped.emplace(co_await future);
                      } catch (...) {
                        failure = std::current_exception();
                      }
                      std::shared_ptr<State> s = weak.lock();
                      if (!s) co_return;
                      s->mapping = false;
                      if (failure) {
                        sink.addError(failure);
                      } else {
                        sink.add(*mapped);
                      }
                      if (auto pump = pumpRef.lock()) (*pump)();
                    }(weak, sink, f, std::move(value), pumpRef));
        return;
      }
      while (!s->errors.empty() && sink.isActive()) {
        std::exception_ptr error = s->errors.front();
        s->errors.pop_front();
        sink.addError(error);
      }
      if (s->done) sink.close();
    };
    state->subscription = upstream.listen(
        [weak, pump](const T& value) {
          if (std::shared_ptr<State> s = weak.lock()) {
            s->waiting = value;
            (*pump)();
          }
        },
        [weak, pump](std::exception_ptr error) {
          if (std::shared_ptr<State> s = weak.lock()) {
            s->errors.push_back(error);
            (*pump)();
          }
        },
        [weak, pump] {
          if (std::shared_ptr<State> s = weak.lock()) {
            s->done = true;
            (*pump)();
          }
        });
    // The teardown holds the state and the pump for as long as the listen.
    return std::function<void()>([state, pump]() mutable {
      state->subscription.cancel();
      state.reset();
      pump.reset();
    });
  });
}

}  // namespace qv
