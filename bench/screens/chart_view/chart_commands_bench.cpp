// The chart view's commands over the 10,000-character chart at 1280 × 800.
// Aims: opening the global menu (the rows built, the steppers, the first
// paint of the open menu) at most 16 ms, and building the rows again after
// a transpose step with the menu open at most 2 ms; copying the chart (the
// metadata merge and the clipboard write) at most 2 ms; the shortcut rows
// built and registered, as at a PDF chart change, at most 1 ms.
#include "keyboard/shortcut_registry.h"
#include "menu/global_menu_controller.h"
#include "menu/global_menu_host.h"
#include "screens/chart_view/chart_view_bench_library.h"
#include "screens/chart_view/chart_view_header.h"
#include "screens/chart_view/chart_view_layout.h"
#include "screens/chart_view/chart_view_screen.h"
#include "screens/chart_view/chart_view_state.h"
#include "support/bench_runner.h"
#include "support/immediate_timers.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QVBoxLayout>
#include <memory>

namespace {

using qv::bench::ImmediateTimers;
using qv::bench::run;

// The chart view of the chart at the limit in a window with the theme and
// the global menu's host around it, shown.
struct ChartCommandsBench {
  qv::bench::ChartViewBenchLibrary library;
  ImmediateTimers timers;
  std::unique_ptr<QWidget> window;
  qv::ChartViewScreen* screen = nullptr;

  ChartCommandsBench() {
    window = std::make_unique<QWidget>();
    new qv::ThemeScope(window.get(), qv::buildAppTheme(qv::AppThemeChoice::backstage));
    screen = new qv::ChartViewScreen(library.inputs());
    auto* host = new qv::GlobalMenuHost(qv::GlobalMenuController::instance(), screen, nullptr, timers);
    (new QVBoxLayout(window.get()))->addWidget(host);
    window->resize(1280, 800);
    window->show();
    QApplication::processEvents();
  }
  ~ChartCommandsBench() {
    qv::GlobalMenuController::instance().resetForTesting();
    window.reset();
  }
  // Binds the menu as the screen's shortcut scope does while it is shown.
  void bindMenu() {
    qv::GlobalMenuController::instance().bind(
        screen, QStringLiteral("Chart View"), [this] { return screen->state().menuItems(); }, [] { return true; },
        std::nullopt, [this](QWidget* context) { return screen->layout().header()->pinnedMenuControls(context); });
  }
};

double commandElapsedMs(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

void BM_OpenMenuToFirstPaint(benchmark::State& state) {
  ChartCommandsBench bench;
  bench.bindMenu();
  qv::GlobalMenuController& controller = qv::GlobalMenuController::instance();
  QImage frame(bench.window->size(), QImage::Format_ARGB32_Premultiplied);
  bench.window->render(&frame);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    controller.open();
    bench.timers.fireAll();
    bench.window->render(&frame);
    state.SetIterationTime(commandElapsedMs(timer) / 1000);
    controller.close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
QV_BENCHMARK(BM_OpenMenuToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The rows and pinned steppers built again after a transpose step while
// the menu is open; the chart's own re-render is the transpose benchmark's.
void BM_MenuRowsAfterTranspose(benchmark::State& state) {
  ChartCommandsBench bench;
  bench.bindMenu();
  qv::GlobalMenuController& controller = qv::GlobalMenuController::instance();
  controller.open();
  bench.timers.fireAll();
  int step = 1;
  for (auto _ : state) {
    state.PauseTiming();
    bench.screen->state().transpose(step);
    step = -step;
    state.ResumeTiming();
    benchmark::DoNotOptimize(controller.buildItems());
    controller.bumpPinnedControlsRevision();
    bench.timers.fireAll();
  }
  controller.close();
}
QV_BENCHMARK(BM_MenuRowsAfterTranspose)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_CopyChart(benchmark::State& state) {
  ChartCommandsBench bench;
  for (auto _ : state) {
    run(bench.screen->state().copyToClipboard());
    state.PauseTiming();
    if (!QGuiApplication::clipboard()->text().startsWith(QStringLiteral("# Quorvella chart-view clipboard export")))
      qv::bench::failRun(QStringLiteral("the clipboard holds no chart"));
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_CopyChart)->Unit(benchmark::kMillisecond);

void BM_RegisterShortcutRows(benchmark::State& state) {
  ChartCommandsBench bench;
  const qv::detail::ChartViewScreenState& view = bench.screen->state();
  for (auto _ : state) {
    qv::AppShortcutRegistry::registerScreen(QStringLiteral("Chart View"), view.buildShortcutEntries(), &view);
  }
  state.counters["rows"] = static_cast<double>(qv::AppShortcutRegistry::forScreen(QStringLiteral("Chart View")).size());
}
QV_BENCHMARK(BM_RegisterShortcutRows)->Unit(benchmark::kMicrosecond);

}  // namespace
