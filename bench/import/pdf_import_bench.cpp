#include "import/pdf_import.h"
#include "pdf/pdf_engine.h"
#include "support/bench_runner.h"
#include "support/test_pdf.h"

#include <benchmark/benchmark.h>

namespace {

// A chart of 10 Courier pages, 40 lines each: chord lines with runs of
// spaces the PDF library collapses, and lyric lines between them.
QByteArray tenPageCourierChart() {
  QList<qv::test::TestPdfPage> pages;
  for (int page = 0; page < 10; ++page) {
    QStringList lines;
    for (int line = 0; line < 40; line += 2) {
      lines << QStringLiteral("G       C        D       Em");
      lines << QStringLiteral("Walking down the road again, singing line %1").arg(page * 40 + line);
    }
    pages.append(qv::test::testPdfPageOfLines(lines, qv::test::TestPdfFont::courier, 10, 18));
  }
  return qv::test::writeTestPdf(pages);
}

// Aim: 300 ms.
void BM_ExtractPdfTextOfTenCourierPages(benchmark::State& state) {
  qv::PdfEngine engine;
  const QByteArray pdf = tenPageCourierChart();
  qsizetype chars = 0;
  for (auto _ : state) {
    const qv::PdfTextExtraction result = qv::bench::run(qv::extractPdfText(engine, pdf));
    chars = result.text.size();
    benchmark::DoNotOptimize(chars);
  }
  state.counters["chars"] = static_cast<double>(chars);
}
QV_BENCHMARK(BM_ExtractPdfTextOfTenCourierPages)->Unit(benchmark::kMillisecond);

}  // namespace
