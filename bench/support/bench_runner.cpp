/*
 * Keeps the name of the benchmark now running in one variable, set and cleared around the
 * registered function, so that a failing step can be reported under it.
 */
#include "support/bench_runner.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>

namespace qv::bench {
namespace {

const char* runningBenchmark = nullptr;

}  // namespace

void failRun(const QString& cause) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s: benchmark step failed: %s\n", qPrintable(QCoreApplication::applicationName()),
               runningBenchmark ? runningBenchmark : "(no benchmark)", qPrintable(cause));
  std::fflush(stderr);
  // Without destructors: those of the fixtures would await the broken state.
  std::_Exit(EXIT_FAILURE);
}

void detail::failRun(std::exception_ptr error) { bench::failRun(describeException(error)); }

// Sleeps between events and checks `done` again after each turn, so a change that brings no event
// goes unseen.
void turnLoopUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

benchmark::internal::Benchmark* registerBenchmark(const char* name, void (*fn)(benchmark::State&)) {
  // Keeps the pointer, not a copy: `name` must outlive the run.
  return benchmark::RegisterBenchmark(name, [name, fn](benchmark::State& state) {
    runningBenchmark = name;
    fn(state);
    runningBenchmark = nullptr;
  });
}

}  // namespace qv::bench
