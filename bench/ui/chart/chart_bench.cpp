// The chart canvas's costs. Aims: a layout of the 10,000-character chart,
// and of a 10,000-character chart made mostly of grids, in 1, 2 or 3
// columns at most 2 ms once each row's shaping is kept (the resize case;
// the cold build and first layout are reported beside it); balanced
// packing of 400 rows into 6 columns at most 50 µs; heading colours at most
// 1 ms cold and 1 µs cached; one auto-fit of the large chart through the
// probe at most 15 ms of layout over its four probes, frame waits excluded.
#include "bench_chart_params.h"
#include "fixtures/charts/chart_fixtures.h"
#include "settings/in_memory_settings_repository.h"
#include "support/bench_runner.h"
#include "ui/chart/chart_canvas.h"
#include "ui/chart/column_flow.h"
#include "ui/chart/section_heading.h"
#include "ui/chart/text_fit.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <random>

namespace {

using qv::ChartCanvas;
using qv::bench::chartParams;

// Lays a chart out in `columns` columns, the width and viewport height
// found by trying (the real rows' widest ones decide which widths take two
// or three columns); the benchmark fails when none gives that count.
void layoutInColumns(benchmark::State& state, const QString& text) {
  const int wanted = static_cast<int>(state.range(0));
  const qv::ChordProViewParams params = chartParams(text, 16);
  // The chart view's own canvas, built and laid out once, then laid out
  // again here at each trial width and height.
  qv::ChordProView view;
  view.resize(1900 + 32, 100000);
  QElapsedTimer cold;
  cold.start();
  view.setParams(params);
  const double coldMs = static_cast<double>(cold.nsecsElapsed()) / 1e6;
  ChartCanvas& canvas = view.canvas();
  const qreal rigid = canvas.flow().rigidContentWidth();
  qreal width = 0;
  qreal height = 0;
  for (const qreal w : {1250.0, 1900.0, 2560.0, 3200.0}) {
    for (qreal h = 6000; h >= 200 && height == 0; h -= 20) {
      canvas.setViewportHeight(h);
      canvas.layoutAt(w);
      if (canvas.flow().columnCount() == wanted) height = h;
    }
    if (height > 0) {
      width = w;
      break;
    }
  }
  if (height == 0) {
    state.SkipWithError("no width and viewport height give that column count");
    return;
  }
  bool flip = false;
  for (auto _ : state) {
    // A new layout at the same width: what every resize step costs.
    canvas.setRigidContentWidth(flip ? std::max(rigid - 0.5, 0.0) : rigid);
    flip = !flip;
    benchmark::DoNotOptimize(canvas.layoutAt(width));
  }
  if (canvas.flow().columnCount() != wanted) state.SkipWithError("the column count changed");
  state.counters["columns"] = canvas.flow().columnCount();
  state.counters["width"] = width;
  state.counters["viewport_height"] = height;
  state.counters["cold_build_and_layout_ms"] = coldMs;
  state.counters["rows"] = static_cast<double>(canvas.rowCount());
}

void BM_CanvasLayoutLargeChart(benchmark::State& state) { layoutInColumns(state, qv::fixtures::chartAtLimit()); }
BENCHMARK(BM_CanvasLayoutLargeChart)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The grid fixture repeated to 10,000 characters: mostly grid rows, whose
// cold first layout includes measuring each section's catalogue once.
void BM_CanvasLayoutGridChart(benchmark::State& state) {
  const QString grids = qv::fixtures::fixtureChart(u"grids.cho");
  QString text;
  while (text.size() < 10000) text += grids + QStringLiteral("\n");
  layoutInColumns(state, text);
}
BENCHMARK(BM_CanvasLayoutGridChart)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_BalancedPack400Rows6Columns(benchmark::State& state) {
  std::mt19937 random(7);
  std::vector<qreal> heights;
  std::vector<qv::ChartRowKind> kinds;
  for (int i = 0; i < 400; ++i) {
    const int pick = static_cast<int>(random() % 10);
    kinds.push_back(pick == 0   ? qv::ChartRowKind::header
                    : pick == 1 ? qv::ChartRowKind::spacer
                                : qv::ChartRowKind::line);
    heights.push_back(pick == 0 ? 27 : pick == 1 ? 12 : 24 + static_cast<qreal>(random() % 24));
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::balancedPackChartRows(6, heights, kinds, 7, 0, 2200));
  }
}
BENCHMARK(BM_BalancedPack400Rows6Columns)->Unit(benchmark::kMicrosecond);

void BM_SectionHeadingColoursCold(benchmark::State& state) {
  for (auto _ : state) {
    qv::SectionHeadingColours::resetCacheForTesting();
    benchmark::DoNotOptimize(qv::SectionHeadingColours::resolve(QColor(0xFFFF8A00), Qt::white, QColor(0xFF9E9E9E),
                                                                QColor(0xFF121212), QStringLiteral("backstage")));
  }
}
BENCHMARK(BM_SectionHeadingColoursCold)->Unit(benchmark::kMicrosecond);

void BM_SectionHeadingColoursCached(benchmark::State& state) {
  qv::SectionHeadingColours::resolve(QColor(0xFFFF8A00), Qt::white, QColor(0xFF9E9E9E), QColor(0xFF121212),
                                     QStringLiteral("backstage"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::SectionHeadingColours::resolve(QColor(0xFFFF8A00), Qt::white, QColor(0xFF9E9E9E),
                                                                QColor(0xFF121212), QStringLiteral("backstage")));
  }
}
BENCHMARK(BM_SectionHeadingColoursCached)->Unit(benchmark::kNanosecond);

// The probe's chart: the chart view's probe at 1920 × 1080, each rebuild
// and layout timed apart from the frame waits.
class TimedProbeChart final : public qv::AutoFitProbeChart {
 public:
  explicit TimedProbeChart(const qv::ChordProViewParams& params) : chart_(params, std::nullopt, QSize(1920, 1080)) {}
  void rebuildAt(qreal size) override {
    QElapsedTimer timer;
    timer.start();
    chart_.rebuildAt(size);
    layoutNs += timer.nsecsElapsed();
    ++layouts;
  }
  std::optional<qreal> maxScrollExtent() const override { return chart_.maxScrollExtent(); }

  qint64 layoutNs = 0;
  int layouts = 0;

 private:
  qv::ChordProProbeChart chart_;
};

void BM_AutoFitLargeChart(benchmark::State& state) {
  const qv::ChordProViewParams params = chartParams(qv::fixtures::chartAtLimit(), 28);
  auto settings = std::make_shared<qv::InMemorySettingsRepository>();
  double layoutMs = 0;
  int probes = 0;
  qreal fitted = 0;
  for (auto _ : state) {
    TimedProbeChart chart(params);
    qv::AutoFitProbe probe(chart);
    qv::ChartTextFitController fit(settings, qv::systemTimers());
    qv::bench::run(fit.loadFor(QStringLiteral("large")));
    const auto probing = [&probe](qreal s) { return probe.probe(s); };
    qv::bench::run(fit.resolveAuto(qv::ChordPosition::above, QStringLiteral("bench"), probing, QSizeF(1920, 1080)));
    layoutMs = static_cast<double>(chart.layoutNs) / 1e6;
    probes = chart.layouts;
    fitted = fit.autoSize();
  }
  state.counters["layout_ms"] = layoutMs;
  state.counters["probes"] = probes;
  state.counters["fitted_size"] = fitted;
}
QV_BENCHMARK(BM_AutoFitLargeChart)->Unit(benchmark::kMillisecond);

}  // namespace
