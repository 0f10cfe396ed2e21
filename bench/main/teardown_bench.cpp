// The exit teardown without the cloud, from the exit request to its answer:
// no players, no last writes, and a database close that returns at once, so
// what is measured is the teardown itself (aim: under 100 ms plus the
// database close).
#include "main/exit/dock_exit_observer.h"
#include "main/platform/widget_window_controller.h"

#include "main/bench_application.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <QEventLoop>
#include <QWidget>
#include <memory>

namespace {

QCoro::Task<> requestExit(qv::DockExitObserver& observer, std::shared_ptr<bool> done) {
  co_await observer.didRequestAppExit();
  *done = true;
}

QCoro::Task<> closedAtOnce() { co_return; }

void BM_TeardownWithoutCloud(benchmark::State& state) {
  benchApplication();
  for (auto _ : state) {
    state.PauseTiming();
    QWidget window;
    qv::WidgetWindowController controller(&window);
    qv::ExitCollaborators collaborators;
    collaborators.closeDatabase = closedAtOnce;
    collaborators.window = &controller;
    qv::DockExitObserver observer(std::move(collaborators));
    auto done = std::make_shared<bool>(false);
    state.ResumeTiming();

    auto teardown = requestExit(observer, done);
    while (!*done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}
BENCHMARK(BM_TeardownWithoutCloud)->Unit(benchmark::kMillisecond);

}  // namespace
