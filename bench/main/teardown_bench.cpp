// The exit teardown without the cloud, from the exit request to its answer:
// no players, no last writes, and a database close that returns at once, so
// what is measured is the teardown itself (aim: under 100 ms plus the
// database close).
#include "main/exit/dock_exit_observer.h"
#include "main/platform/widget_window_controller.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <QWidget>

namespace {

QCoro::Task<> closedAtOnce() { co_return; }

void BM_TeardownWithoutCloud(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QWidget window;
    qv::WidgetWindowController controller(&window);
    qv::ExitCollaborators collaborators;
    collaborators.closeDatabase = closedAtOnce;
    collaborators.window = &controller;
    qv::DockExitObserver observer(std::move(collaborators));
    state.ResumeTiming();

    qv::bench::run(observer.didRequestAppExit());
  }
}
QV_BENCHMARK(BM_TeardownWithoutCloud)->Unit(benchmark::kMillisecond);

}  // namespace
