// The chart view's costs over the 10,000-character chart at 1280 × 800,
// chords above. Aims: opening to the first frame (screen built, song
// entered, first paint) at most 16 ms; one transpose step to the repainted
// chart at most 16 ms; the header fold alone at most 0.5 ms, with its text
// measurements reported (none repeated at the same style); a scroll frame
// of the whole screen, 120 frames 8 px apart, at most 4 ms at device pixel
// ratio 1 (ratio 2 reported beside it).
#include "screens/chart_view/chart_view_bench_library.h"
#include "screens/chart_view/chart_view_header.h"
#include "screens/chart_view/chart_view_layout.h"
#include "screens/chart_view/chart_view_screen.h"
#include "screens/chart_view/chart_view_state.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <memory>

namespace {

using qv::bench::run;

using qv::bench::ChartViewBenchLibrary;

double chartViewElapsedMs(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

void BM_OpenToFirstFrame(benchmark::State& state) {
  const ChartViewBenchLibrary library;
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<qv::ChartViewScreen> screen = library.open();
    screen->render(&frame);
    state.SetIterationTime(chartViewElapsedMs(timer) / 1000);
  }
}
QV_BENCHMARK(BM_OpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TransposeStep(benchmark::State& state) {
  const ChartViewBenchLibrary library;
  const std::unique_ptr<qv::ChartViewScreen> screen = library.open();
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  screen->render(&frame);
  int step = 1;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    screen->state().transpose(step);
    screen->render(&frame);
    state.SetIterationTime(chartViewElapsedMs(timer) / 1000);
    step = -step;
  }
}
QV_BENCHMARK(BM_TransposeStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_HeaderFold(benchmark::State& state) {
  const ChartViewBenchLibrary library;
  const std::unique_ptr<qv::ChartViewScreen> screen = library.open();
  qv::detail::ChartViewHeader& header = *screen->layout().header();
  const int before = header.textWidths().measurements();
  header.controlLayout();
  const int first = header.textWidths().measurements() - before;
  for (auto _ : state) benchmark::DoNotOptimize(header.controlLayout());
  state.counters["measurements_first"] = first;
  state.counters["measurements_repeated"] = header.textWidths().measurements() - before - first;
}
QV_BENCHMARK(BM_HeaderFold)->Unit(benchmark::kMicrosecond);

void BM_ScrollFrame(benchmark::State& state) {
  const qreal ratio = static_cast<qreal>(state.range(0));
  const ChartViewBenchLibrary library;
  const std::unique_ptr<qv::ChartViewScreen> screen = library.open();
  QImage frame(QSize(1280, 800) * ratio, QImage::Format_ARGB32_Premultiplied);
  frame.setDevicePixelRatio(ratio);
  screen->render(&frame);
  qv::ChordProView* view = screen->layout().chordProView();
  if (!view) qv::bench::failRun(QStringLiteral("no chart view"));
  QScrollBar* bar = view->scrollArea()->verticalScrollBar();
  if (bar->maximum() <= 0) qv::bench::failRun(QStringLiteral("the chart fits; nothing scrolls"));
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 120; ++i) {
      bar->setValue(i * 8);
      screen->render(&frame);
    }
    state.SetIterationTime(chartViewElapsedMs(timer) / 120 / 1000);
  }
}
QV_BENCHMARK(BM_ScrollFrame)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
