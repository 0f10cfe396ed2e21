/*
 * Measures three building blocks on their own: writing a document as JSON, scanning text with a
 * regular expression, and passing tasks through the concurrency limiter. The first two share the
 * text from chartText and report throughput in bytes; the limiter reports tasks.
 */
#include "core/concurrency_limiter.h"
#include "core/ecma_regex.h"
#include "core/plain_value.h"

#include <benchmark/benchmark.h>

namespace {

// A chart-like text of 10,000 characters.
QString chartText() {
  QString line = QStringLiteral("[G]Amazing [D/F#]grace, how [Em]sweet the [C]sound\u00A0\n");
  QString out;
  while (out.size() < 10000) out += line;
  // The loop adds whole lines and overshoots, so the cut gives exactly 10,000 characters and may
  // end in the middle of a line.
  return out.left(10000);
}

void BM_JsonWrite(benchmark::State& state) {
  const QString text = chartText();
  qv::ValueMap doc;
  doc.set(QStringLiteral("title"), qv::Value(QStringLiteral("Amazing Grace")));
  doc.set(QStringLiteral("chordproBody"), qv::Value(text));
  doc.set(QStringLiteral("tempo"), qv::Value(90));
  doc.set(QStringLiteral("tags"), qv::Value(qv::ValueList{qv::Value(QStringLiteral("hymn"))}));
  const qv::Value value(doc);
  for (auto _ : state) benchmark::DoNotOptimize(qv::writeJson(value));
  // A QString holds two bytes per UTF-16 unit, so the body counts as 20,000 bytes per iteration.
  // The small fields are left out.
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_JsonWrite);

void BM_RegexChords(benchmark::State& state) {
  const QString text = chartText();
  const qv::EcmaRegex chord(QStringLiteral("\\[([^\\]]*)\\]\\s*"));
  for (auto _ : state) {
    int count = 0;
    auto it = chord.globalMatch(text);
    while (it.hasNext()) {
      it.next();
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_RegexChords);

// The limiter's own cost per task: 1,000 tasks through a limiter of 4 that
// finish at once (aim: 2 us per task).
void BM_ConcurrencyLimiterPerTask(benchmark::State& state) {
  qv::ConcurrencyLimiter limiter(4);
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < 1000; ++i) {
      QCoro::Task<int> task = limiter.run([i]() -> QCoro::Task<int> { co_return i; });
      // Each task is finished before the next one starts, so the limit of 4 is not reached and no
      // time spent waiting for a slot is included.
      sum += task.isReady() ? 1 : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ConcurrencyLimiterPerTask);

}  // namespace
