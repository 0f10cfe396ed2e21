#include "chords/chord_semantics.h"
#include "chords/guitar_voicings.h"
#include "chords/ukulele_voicings.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Qt::StringLiterals;

template <typename Resolve>
void sweepAll(Resolve resolve) {
  for (int root = 0; root < 12; ++root) {
    for (const QString& quality : qv::canonicalQualities()) benchmark::DoNotOptimize(resolve(root, quality));
  }
}

// The search memos only grow, so a cold sweep is measured once, before any
// other benchmark of this file has filled them (benchmarks run in the order
// they are registered; do not run this one with repetitions).
void BM_GuitarSweepCold(benchmark::State& state) {
  for (auto _ : state) sweepAll([](int root, const QString& q) { return qv::resolveGuitarShapeFor(root, q); });
}
BENCHMARK(BM_GuitarSweepCold)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_UkuleleSweepCold(benchmark::State& state) {
  for (auto _ : state) {
    sweepAll([](int root, const QString& q) { return qv::resolveUkuleleShapeFor(root, q); });
    sweepAll([](int root, const QString& q) { return qv::resolveUkuleleBaritoneShapeFor(root, q); });
  }
}
BENCHMARK(BM_UkuleleSweepCold)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every search up to fret 5 tries all 63,504 fingerings.
void BM_GuitarOpenSearchCold(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qv::detail::searchOpenGuitarShape(3, u"dim"_s, 5));
}
BENCHMARK(BM_GuitarOpenSearchCold)->Unit(benchmark::kMillisecond);

// 6^4 = 1,296 fingerings.
void BM_UkuleleOpenSearchCold(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qv::detail::searchOpenUkuleleShape(3, u"maj7"_s, 5));
}
BENCHMARK(BM_UkuleleOpenSearchCold)->Unit(benchmark::kMicrosecond);

// D#dim has no curated row and comes from the memoised search.
void BM_GuitarMemoisedLookup(benchmark::State& state) {
  const QString quality = u"dim"_s;
  qv::resolveGuitarShapeFor(3, quality);
  for (auto _ : state) benchmark::DoNotOptimize(qv::resolveGuitarShapeFor(3, quality));
}
BENCHMARK(BM_GuitarMemoisedLookup)->Unit(benchmark::kNanosecond);

void BM_GuitarCuratedChord(benchmark::State& state) {
  const qv::Chord chord = qv::Chord::parse(u"D/F#"_s);
  for (auto _ : state) benchmark::DoNotOptimize(qv::resolveGuitarShape(chord));
}
BENCHMARK(BM_GuitarCuratedChord)->Unit(benchmark::kNanosecond);

}  // namespace
