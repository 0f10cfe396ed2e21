/*
 * Times the text steps of chart import one at a time; no benchmark feeds its result to another.
 * Each builds its input once, ahead of the timed loop, so that the fixture's cost stays out of the
 * figure, and passes the result to DoNotOptimize so that the compiler can't drop the work. All but
 * one also report the input's length, so times taken on different inputs can be compared per
 * character.
 */
#include "fixtures/charts/chart_fixtures.h"
#include "import/chart_draft.h"
#include "import/chart_likeness.h"
#include "import/chart_structure.h"
#include "import/chord_over_lyrics.h"
#include "import/detect.h"
#include "import/genius.h"
#include "import/onsong.h"
#include "import/page_furniture.h"

#include <benchmark/benchmark.h>

namespace {

using qv::fixtures::chartAtLimit;
using qv::fixtures::chordOverLyricsAtLimit;
using qv::fixtures::copiedChartPage;

void BM_ConvertChordOverLyrics(benchmark::State& state) {
  const QString text = chordOverLyricsAtLimit();
  for (auto _ : state) benchmark::DoNotOptimize(qv::convertChordOverLyricsToChordPro(text));
  state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ConvertChordOverLyrics)->Unit(benchmark::kMicrosecond);

// A 50-page PDF's extracted text, about 100,000 characters. Aim: 10 ms.
void BM_ScoreChartLikeness(benchmark::State& state) {
  // Ten copies of the fixture reach the length above. The 50 is given separately, so a change to
  // the repeat count doesn't alter it.
  const QString text = chordOverLyricsAtLimit().repeated(10);
  for (auto _ : state) benchmark::DoNotOptimize(qv::scoreChartLikeness(text, 50));
  state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ScoreChartLikeness)->Unit(benchmark::kMillisecond);

// Aim: 1.5 ms.
void BM_BuildChartDraft(benchmark::State& state) {
  const QString text = chartAtLimit();
  for (auto _ : state) benchmark::DoNotOptimize(qv::buildChartDraft(qv::DetectedFormat::chordPro, text));
  state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_BuildChartDraft)->Unit(benchmark::kMicrosecond);

// A chart without "x_" is never parsed. Aim: 5 us.
void BM_HarvestWithoutReferenceLinks(benchmark::State& state) {
  // The fixture has to stay free of "x_": with one in it, this would time the parse and not the
  // early way out.
  const QString text = chordOverLyricsAtLimit();
  for (auto _ : state) benchmark::DoNotOptimize(qv::harvestReferenceLinks(text));
}
BENCHMARK(BM_HarvestWithoutReferenceLinks)->Unit(benchmark::kMicrosecond);

void BM_DetectFormat(benchmark::State& state) {
  const QString text = chordOverLyricsAtLimit();
  for (auto _ : state) benchmark::DoNotOptimize(qv::detectFormat(text));
  state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DetectFormat)->Unit(benchmark::kMicrosecond);

void BM_StructureChart(benchmark::State& state) {
  const QString text = chordOverLyricsAtLimit();
  for (auto _ : state) benchmark::DoNotOptimize(qv::structureChart(text));
  state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_StructureChart)->Unit(benchmark::kMicrosecond);

void BM_StripPageFurniture(benchmark::State& state) {
  const QString page = copiedChartPage();
  for (auto _ : state) benchmark::DoNotOptimize(qv::stripPageFurniture(page));
  state.counters["chars"] = static_cast<double>(page.size());
}
BENCHMARK(BM_StripPageFurniture)->Unit(benchmark::kMicrosecond);

// One line of 200,000 "[" through the classifier and every converter: the
// bracket scans stay linear where the patterns would retry at every "[".
void BM_BracketLine(benchmark::State& state) {
  const QString line(200000, u'[');
  for (auto _ : state) {
    // The six calls share one figure, so a slowdown here doesn't tell which of them caused it.
    // Rescanning the rest of the line from every bracket would cost about 200,000 * 200,000 / 2 =
    // 20 billion steps, against 200,000 for a single pass, so a lost linear bound shows up at
    // once.
    benchmark::DoNotOptimize(qv::detectFormat(line));
    benchmark::DoNotOptimize(qv::convertChordOverLyricsToChordPro(line));
    benchmark::DoNotOptimize(qv::convertOnSongToChordPro(line));
    benchmark::DoNotOptimize(qv::convertGeniusToChordPro(line));
    benchmark::DoNotOptimize(qv::stripPageFurniture(line));
    benchmark::DoNotOptimize(qv::structureChart(line));
  }
  state.counters["chars"] = static_cast<double>(line.size());
}
BENCHMARK(BM_BracketLine)->Unit(benchmark::kMillisecond);

}  // namespace
