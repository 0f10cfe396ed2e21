#include "chordpro/notation.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Qt::StringLiterals;

// A chart at the chart limit (10,000 characters) whose chords nearly all hold
// a B, with a chord line over lyrics for the import reading.
QString chartFullOfB() {
  const QString block =
      u"{key: Bb}\n[B]Baby [Bb]bye [Bm7]bye, [A/B]my [C/Bb]blue [Bbmaj7]bird\n"
      u"B      Bb     Bm7   Hm\nBaby   bye    bye   now\n{c: Bridge}\n[Bb]Hold [B7]on [Gm/Bb]tight\n\n"_s;
  QString out;
  while (out.size() < 10000) out += block;
  out.truncate(10000);
  return out;
}

QString chartWithoutB() {
  const QString block = u"{key: G}\n[G]Down the [C]road we [D]go, [Em]slow and [Am7]low\n\n"_s;
  QString out;
  while (out.size() < 10000) out += block;
  out.truncate(10000);
  return out;
}

void BM_DisplayChartGerman(benchmark::State& state) {
  const QString chart = chartFullOfB();
  for (auto _ : state) benchmark::DoNotOptimize(qv::displayChart(chart, qv::ChordNotation::german));
}
BENCHMARK(BM_DisplayChartGerman)->Unit(benchmark::kMicrosecond);

void BM_ReadImportSource(benchmark::State& state) {
  const QString chart = chartFullOfB();
  for (auto _ : state) benchmark::DoNotOptimize(qv::readImportSource(chart));
}
BENCHMARK(BM_ReadImportSource)->Unit(benchmark::kMicrosecond);

// One scan, no copy.
void BM_DisplayChartWithoutB(benchmark::State& state) {
  const QString chart = chartWithoutB();
  for (auto _ : state) benchmark::DoNotOptimize(qv::displayChart(chart, qv::ChordNotation::german));
}
BENCHMARK(BM_DisplayChartWithoutB)->Unit(benchmark::kMicrosecond);

}  // namespace
