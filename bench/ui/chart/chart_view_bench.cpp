// The chart view's costs. Aims: scrolling the 10,000-character chart at L 28
// in a 1280 × 800 viewport (one column, chords above, soft shading), 120
// frames 8 px apart, each a full repaint, at most 4 ms per frame at device
// pixel ratio 1 (ratio 2 reported beside it); a build plus the first layout
// of the same chart, in one column and at 1920 × 1080, at most 16 ms, with
// the text measurements per build reported (about one per row).
#include "bench_chart_params.h"
#include "fixtures/charts/chart_fixtures.h"
#include "support/bench_runner.h"
#include "ui/chart/chord_pro_view.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>

namespace {

qv::ChordProViewParams largeChart(qreal size) { return qv::bench::chartParams(qv::fixtures::chartAtLimit(), size); }

// Scrolls through 120 frames 8 px apart; the mean time of one frame.
double scrollFrameMs(qv::ChordProView& view, QScrollBar& bar, QImage& frame) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < 120; ++i) {
    bar.setValue(i * 8);
    view.render(&frame);
  }
  return static_cast<double>(timer.nsecsElapsed()) / 1e6 / 120;
}

void BM_ScrollLargeChart(benchmark::State& state) {
  const qreal ratio = static_cast<qreal>(state.range(0));
  qv::ChordProView view;
  view.resize(1280, 800);
  view.setParams(largeChart(28));
  QScrollBar* bar = view.scrollArea()->verticalScrollBar();
  if (bar->maximum() <= 0) qv::bench::failRun(QStringLiteral("the chart fits; nothing scrolls"));
  QImage frame(QSize(1280, 800) * ratio, QImage::Format_ARGB32_Premultiplied);
  frame.setDevicePixelRatio(ratio);
  view.render(&frame);  // shaping kept from here on
  double perFrameMs = 0;
  for (auto _ : state) perFrameMs = scrollFrameMs(view, *bar, frame);
  state.counters["frame_ms"] = perFrameMs;
  state.counters["columns"] = view.canvas().flow().columnCount();
}
QV_BENCHMARK(BM_ScrollLargeChart)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Arg 0: one column at L 28 in 1280 × 800; 1: L 12 at 1920 × 1080, in
// columns where they fit (the chart's widest rows may keep it in one).
void BM_BuildAndFirstLayout(benchmark::State& state) {
  const bool columns = state.range(0) == 1;
  const qv::ChordProViewParams params = largeChart(columns ? 12 : 28);
  int measured = 0;
  int rows = 0;
  int columnCount = 0;
  for (auto _ : state) {
    qv::ChordProView view;
    view.resize(columns ? QSize(1920, 1080) : QSize(1280, 800));
    const int before = qv::chartTextMeasurements();
    view.setParams(params);
    measured = qv::chartTextMeasurements() - before;
    rows = static_cast<int>(view.measures().rows().size());
    columnCount = view.canvas().flow().columnCount();
  }
  state.counters["measurements"] = measured;
  state.counters["rows"] = rows;
  state.counters["columns"] = columnCount;
}
QV_BENCHMARK(BM_BuildAndFirstLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// 30 notes on 20 rows of the large chart: 5 more on each of two rows (the
// groups), long and short bodies, so that some are tucked and some pinned.
std::vector<qv::ResolvedNote> thirtyNotes() {
  std::vector<qv::ResolvedNote> notes;
  for (int i = 0; i < 30; ++i) {
    qv::ResolvedNote n;
    n.note.id = QStringLiteral("n%1").arg(i);
    n.note.body =
        i % 3 ? QStringLiteral("Build up here") : QStringLiteral("Watch the drummer for the break. ").repeated(4);
    n.note.visibility = i % 2 ? qv::NoteVisibility::Band : qv::NoteVisibility::Private;
    n.note.anchorText = QStringLiteral("line");
    n.isOwn = i % 2 == 0;
    n.lineIndex = i < 20 ? i * 7 : (i < 25 ? 0 : 7);
    notes.push_back(n);
  }
  return notes;
}

qv::ChordProViewParams withNotes(qv::ChordProViewParams p) {
  p.notes = thirtyNotes();
  p.onOpenNote = [](qv::ResolvedNote) -> QCoro::Task<> { co_return; };
  return p;
}

// Arg 0: the build at L 12 in 1920 × 1080 without notes; 1: the same with
// the 30 notes placed (aim: at most 3 ms more). Placement lays out no row
// view: the canvas runs the one layout of the build either way.
void BM_BuildWithNotes(benchmark::State& state) {
  const bool notes = state.range(0) == 1;
  const qv::ChordProViewParams params = notes ? withNotes(largeChart(12)) : largeChart(12);
  int layouts = 0;
  int placed = 0;
  for (auto _ : state) {
    qv::ChordProView view;
    view.resize(1920, 1080);
    const int before = view.canvas().layoutCount();
    view.setParams(params);
    layouts = view.canvas().layoutCount() - before;
    placed = static_cast<int>(view.noteApparatus().count());
  }
  state.counters["canvas_layouts"] = layouts;
  state.counters["noted_rows"] = placed;
}
QV_BENCHMARK(BM_BuildWithNotes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The scroll of BM_ScrollLargeChart with the 30 notes in one column (aim:
// still at most 4 ms per frame).
void BM_ScrollLargeChartWithNotes(benchmark::State& state) {
  qv::ChordProView view;
  view.resize(1280, 800);
  view.setParams(withNotes(largeChart(28)));
  QScrollBar* bar = view.scrollArea()->verticalScrollBar();
  if (bar->maximum() <= 0) qv::bench::failRun(QStringLiteral("the chart fits; nothing scrolls"));
  QImage frame(QSize(1280, 800), QImage::Format_ARGB32_Premultiplied);
  view.render(&frame);
  double perFrameMs = 0;
  for (auto _ : state) perFrameMs = scrollFrameMs(view, *bar, frame);
  state.counters["frame_ms"] = perFrameMs;
  state.counters["noted_rows"] = static_cast<double>(view.noteApparatus().count());
}
QV_BENCHMARK(BM_ScrollLargeChartWithNotes)->Unit(benchmark::kMillisecond);

}  // namespace
