/*
 * Drives three small coroutines through qv::bench::run, three iterations each: one returns a
 * value, one throws before it ever suspends, and one throws after a timer has resumed it.
 */
#include "core/errors.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotimer.h>
#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> afterOneTurn(int value) {
  co_await QCoro::sleepFor(1ms);
  co_return value;
}

QCoro::Task<> refusedAtOnce() {
  throw qv::StateError(QStringLiteral("the library is locked"));
  // Never reached, but its presence makes this function a coroutine, so the exception is stored in
  // the task instead of escaping from the call itself.
  co_return;
}

QCoro::Task<int> refusedAfterOneTurn() {
  co_await QCoro::sleepFor(1ms);
  throw std::runtime_error("the worker went away");
}

void BM_StepSucceeds(benchmark::State& state) {
  for (auto _ : state) {
    if (qv::bench::run(afterOneTurn(7)) != 7) qv::bench::failRun(QStringLiteral("the step's value was lost"));
  }
}
QV_BENCHMARK(BM_StepSucceeds)->Iterations(3);

void BM_StepThrowsAtOnce(benchmark::State& state) {
  for (auto _ : state) qv::bench::run(refusedAtOnce());
}
QV_BENCHMARK(BM_StepThrowsAtOnce)->Iterations(3);

void BM_StepThrowsAfterTheLoopTurned(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qv::bench::run(refusedAfterOneTurn()));
}
QV_BENCHMARK(BM_StepThrowsAfterTheLoopTurned)->Iterations(3);

}  // namespace
