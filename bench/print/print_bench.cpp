/*
 * Times the stages of printing one by one: laying out a chart, flowing columns, measuring and
 * fitting text, writing a PDF and reading the fonts. Inputs are built before the timed loops, and
 * results go to DoNotOptimize or into a counter, so the work cannot be dropped. The text
 * benchmarks take their fonts from printFonts(), which reads them on its first call, so that call
 * has to stay ahead of the loop.
 */
#include "chordpro/chordpro_parser.h"
#include "fixtures/charts/chart_fixtures.h"
#include "print/bench_print_fonts.h"
#include "print/chart_sheet_layout.h"
#include "print/print_fonts.h"
#include "print/print_pdf_writer.h"

#include <benchmark/benchmark.h>

namespace {

using qv::bench::printFonts;
using qv::fixtures::chartAtLimit;

// Aim: at most 5 ms.
void BM_LayoutChartAtLimit(benchmark::State& state) {
  const auto chart = qv::parseChordPro(chartAtLimit());
  const auto format = qv::printPageFormat(qv::PrintPageFormat::letter());
  const qv::TitleBandHeight band = [](double size) { return 2.5 * size; };
  size_t pages = 0;
  qv::ChartSheetLayoutWork work;
  for (auto _ : state) {
    // Cleared on each pass so that the counters below describe the last layout alone, however many
    // passes ran.
    work = {};
    const auto rows = qv::buildChartSheetRows(chart, {});
    const auto layout = qv::layoutChartSheet(rows, format, band, std::nullopt, 0, false, false, &work);
    pages = layout.pages.size();
    benchmark::DoNotOptimize(layout);
  }
  state.counters["pages"] = double(pages);
  state.counters["wraps"] = work.wraps;
  state.counters["fills_per_band"] = work.flow.mostFillsInABand;
}
BENCHMARK(BM_LayoutChartAtLimit)->Unit(benchmark::kMillisecond);

// Aim: at most 1 ms.
void BM_FlowChartColumns(benchmark::State& state) {
  std::vector<qv::ChartColumnEntry<int>> entries;
  for (int i = 0; i < 2000; ++i) {
    qv::ChartColumnEntry<int> entry{i, 12};
    if (i % 20 == 0) {
      entry.level = 1;
      entry.allowsBreakAfter = false;
    }
    // Marks the last five entries of each hundred, 95 to 99, then 195 to 199; the next level 1
    // entry comes at 100, so no entry is both.
    entry.spans = i % 100 >= 95;
    entries.push_back(entry);
  }
  size_t pages = 0;
  qv::ColumnFlowWork work;
  for (auto _ : state) {
    work = {};
    const auto flowed = qv::flowChartColumns(entries, 6, 690, 730, &work);
    pages = flowed.size();
    benchmark::DoNotOptimize(flowed);
  }
  state.counters["pages"] = double(pages);
  state.counters["fills_per_band"] = work.mostFillsInABand;
}
BENCHMARK(BM_FlowChartColumns)->Unit(benchmark::kMicrosecond);

// Aim: at most 2 µs.
void BM_MeasurePrintedText(benchmark::State& state) {
  const qv::PrintTextStyle style{{printFonts().mono, printFonts().symbols}, 12, 0, {}};
  const auto context = qv::printMeasurementContext();
  const QString line = QStringLiteral("[C]Hello [G]world, the ★ road goes on \u266D and on, 😀 far away");
  // The line has 59 UTF-16 units, the emoji taking two, so left(60) keeps it whole and does not
  // split the surrogate pair.
  for (auto _ : state) benchmark::DoNotOptimize(qv::measurePrintedText(context, style, line.left(60)));
}
BENCHMARK(BM_MeasurePrintedText);

// Aim: at most 20 µs.
void BM_FitPrintedText(benchmark::State& state) {
  const qv::PrintTextStyle style{{printFonts().sansBold, printFonts().symbols}, 18, 0, {}};
  const auto context = qv::printMeasurementContext();
  // The phrase is 20 characters long, so ten turns give exactly 200; at size 18 a width of 400
  // leaves only 2 for each character.
  QString title;
  while (title.size() < 200) title += QStringLiteral("Morning Road – Live ");
  title.truncate(200);
  for (auto _ : state) benchmark::DoNotOptimize(qv::fitPrintedText(context, style, title, 400));
}
BENCHMARK(BM_FitPrintedText)->Unit(benchmark::kMicrosecond);

// Aim: at most 0.5 s.
void BM_WritePdfPages(benchmark::State& state) {
  const auto context = qv::printMeasurementContext();
  const qv::PrintTextStyle mono{{printFonts().mono, printFonts().symbols}, 11, 0, {}};
  const qv::PrintTextStyle title{{printFonts().sansBold, printFonts().symbols}, 16, 0, {}};
  const auto lyric = qv::printedText(context, QStringLiteral("[G]All the [A]way back [D]home my dear"), mono);
  const auto symbols = qv::printedText(context, QStringLiteral("Key E\u266D ★ 😀"), mono);
  const auto heading = qv::printedText(context, QStringLiteral("Morning Road"), title);
  const auto page = qv::PrintPageFormat::letter();
  qsizetype bytes = 0;
  for (auto _ : state) {
    const auto writer = qv::makePrintPdfWriter(QStringLiteral("Benchmark"));
    for (int p = 0; p < 300; ++p) {
      writer->beginPage(page.width, page.height);
      writer->drawText(heading, QRectF(36, 36, 540, 24));
      writer->drawText(symbols, QRectF(36, 62, 540, 14));
      // With the heading and the symbols this makes 46 draws a page, 13,800 a document. The last
      // line starts at 80 + 43 * 15 = 725 and ends at 739, inside the 792 points of a letter page.
      for (int l = 0; l < 44; ++l) writer->drawText(lyric, QRectF(36, 80 + l * 15, 540, 14));
    }
    bytes = writer->finish().size();
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WritePdfPages)->Unit(benchmark::kMillisecond)->Iterations(3);

// Aim: at most 20 ms.
void BM_LoadPrintFonts(benchmark::State& state) {
  // Calls the reader itself: printFonts() keeps its result in a static, so after the first pass
  // there would be nothing left to time.
  for (auto _ : state) benchmark::DoNotOptimize(qv::bench::readPrintFonts());
}
BENCHMARK(BM_LoadPrintFonts)->Unit(benchmark::kMillisecond);

}  // namespace
