#pragma once

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace qv::bench {

// Ends the run at once: "<program>: <benchmark>: benchmark step failed:
// <cause>" on standard error, exit code 1. A benchmark of a failing step
// measures nothing, and its fixtures would only await more of the same.
[[noreturn]] void failRun(const QString& cause);

// Turns the event loop until `done()` holds.
void turnLoopUntil(const std::function<bool()>& done);

// Registers `fn` under `name` as BENCHMARK does, so that a failing step
// names the benchmark it ran in. Use it through QV_BENCHMARK.
benchmark::internal::Benchmark* registerBenchmark(const char* name, void (*fn)(benchmark::State&));

namespace detail {
[[noreturn]] void failRun(std::exception_ptr error);

template <class T>
struct StepEnd {
  bool finished = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
};

// `end` lives in run(), which waits for this coroutine to finish.
template <class T>
QCoro::Task<> awaitStep(QCoro::Task<T> step, StepEnd<T>* end) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(step);
    } else {
      end->value.emplace(co_await std::move(step));
    }
  } catch (...) {
    end->error = std::current_exception();
  }
  end->finished = true;
}
}  // namespace detail

// Runs `step` on the event loop to its end and returns its value; when the
// step throws, the run ends through failRun with the exception's message.
template <class T>
T run(QCoro::Task<T> step) {
  detail::StepEnd<T> end;
  auto watcher = detail::awaitStep(std::move(step), &end);
  turnLoopUntil([&end] { return end.finished; });
  if (end.error) detail::failRun(end.error);
  if constexpr (!std::is_void_v<T>) return std::move(*end.value);
}

}  // namespace qv::bench

// BENCHMARK(fn) for a benchmark that runs steps: a failing one names `fn`.
#define QV_BENCHMARK(fn) \
  [[maybe_unused]] static ::benchmark::internal::Benchmark* const qvBench_##fn = ::qv::bench::registerBenchmark(#fn, fn)
