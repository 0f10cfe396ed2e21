// PDF work through the worker program against the same work in this
// process (the worker's own document code called directly, as the engine
// did before it had a worker):
//   the text of a 20-page Courier chart (aim: through the worker at most
//   1.2 times in process);
//   the first page of a chart opened and rendered at screen size, 1,240
//   pixels wide (the chart view's page in a 1,280-pixel window; aim the
//   same);
//   the first use of a fresh engine, which starts its worker, against an
//   open in process (aim: the start at most 100 ms).
#include "import/pdf_import.h"
#include "import/spatial_text.h"
#include "pdf/pdf_engine.h"
#include "pdf/pdfium_chart_renderer.h"
#include "support/bench_runner.h"
#include "support/test_pdf.h"
#include "worker_documents.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorofuture.h>

namespace {

constexpr int kScreenWidth = 1'240;

QByteArray courierChart(int pages) {
  QList<qv::test::TestPdfPage> out;
  for (int page = 0; page < pages; ++page) {
    QStringList lines;
    for (int line = 0; line < 40; line += 2) {
      lines << QStringLiteral("G       C        D       Em");
      lines << QStringLiteral("Walking down the road again, singing line %1").arg(page * 40 + line);
    }
    out.append(qv::test::testPdfPageOfLines(lines, qv::test::TestPdfFont::courier, 10, 18));
  }
  return qv::test::writeTestPdf(out);
}

const QByteArray& twentyPages() {
  static const QByteArray pdf = courierChart(20);
  return pdf;
}

void BM_TextOfTwentyPages_ThroughTheWorker(benchmark::State& state) {
  qv::PdfEngine engine;
  qsizetype chars = 0;
  for (auto _ : state) {
    const qv::PdfTextExtraction result = qv::bench::run(qv::extractPdfText(engine, twentyPages()));
    chars = result.text.size();
    benchmark::DoNotOptimize(chars);
  }
  state.counters["chars"] = static_cast<double>(chars);
}
QV_BENCHMARK(BM_TextOfTwentyPages_ThroughTheWorker)->Unit(benchmark::kMillisecond);

void BM_TextOfTwentyPages_InProcess(benchmark::State& state) {
  qv::PdfWorkerDocuments documents;
  qsizetype chars = 0;
  for (auto _ : state) {
    documents.open(1, twentyPages());
    QString text;
    for (int page = 0; page < documents.pageCount(1); ++page) {
      const QString pageText = qv::reconstructPageText(documents.pageText(1, page));
      if (pageText.isEmpty()) continue;
      if (!text.isEmpty()) text += u'\n';
      text += pageText;
    }
    documents.close(1);
    chars = text.trimmed().size();
    benchmark::DoNotOptimize(chars);
  }
  state.counters["chars"] = static_cast<double>(chars);
}
QV_BENCHMARK(BM_TextOfTwentyPages_InProcess)->Unit(benchmark::kMillisecond);

QCoro::Task<QImage> openAndRenderFirstPage(qv::PdfEngine& engine, QByteArray pdf) {
  auto opening = engine.open(std::move(pdf));
  const qv::PdfDocumentId document = co_await opening;
  auto wrapping = qv::PdfiumChartRenderer::over(engine, document);
  const std::shared_ptr<qv::PdfiumChartRenderer> renderer = co_await wrapping;
  auto rendering = renderer->renderPage(0, kScreenWidth);
  QImage image = co_await rendering;
  auto disposing = renderer->dispose();
  co_await disposing;
  co_return image;
}

void BM_FirstPageAtScreenSize_ThroughTheWorker(benchmark::State& state) {
  qv::PdfEngine engine;
  const QByteArray pdf = courierChart(3);
  for (auto _ : state) {
    const QImage image = qv::bench::run(openAndRenderFirstPage(engine, pdf));
    if (image.width() != kScreenWidth) qv::bench::failRun(QStringLiteral("no page image"));
    benchmark::DoNotOptimize(image.constBits());
  }
}
QV_BENCHMARK(BM_FirstPageAtScreenSize_ThroughTheWorker)->Unit(benchmark::kMillisecond);

void BM_FirstPageAtScreenSize_InProcess(benchmark::State& state) {
  qv::PdfWorkerDocuments documents;
  const QByteArray pdf = courierChart(3);
  for (auto _ : state) {
    documents.open(1, pdf);
    const QSizeF page = documents.pointSizes(1).first();
    const QImage image =
        documents.render(1, 0, QSize(kScreenWidth, qRound(kScreenWidth * page.height() / page.width())));
    documents.close(1);
    if (image.width() != kScreenWidth) qv::bench::failRun(QStringLiteral("no page image"));
    benchmark::DoNotOptimize(image.constBits());
  }
}
QV_BENCHMARK(BM_FirstPageAtScreenSize_InProcess)->Unit(benchmark::kMillisecond);

QCoro::Task<int> openAndCount(qv::PdfEngine& engine, QByteArray pdf) {
  auto opening = engine.open(std::move(pdf));
  const qv::PdfDocumentId document = co_await opening;
  auto counting = engine.pageCount(document);
  const int pages = co_await counting;
  co_return pages;
}

// A fresh engine each time: the open waits for its worker to start.
void BM_FirstUse_StartsTheWorker(benchmark::State& state) {
  const QByteArray pdf = courierChart(1);
  for (auto _ : state) {
    state.PauseTiming();  // the engine's thread is not the worker
    auto engine = std::make_unique<qv::PdfEngine>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(qv::bench::run(openAndCount(*engine, pdf)));
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_FirstUse_StartsTheWorker)->Unit(benchmark::kMillisecond);

void BM_FirstUse_InProcess(benchmark::State& state) {
  const QByteArray pdf = courierChart(1);
  for (auto _ : state) {
    qv::PdfWorkerDocuments documents;
    documents.open(1, pdf);
    benchmark::DoNotOptimize(documents.pageCount(1));
  }
}
QV_BENCHMARK(BM_FirstUse_InProcess)->Unit(benchmark::kMillisecond);

}  // namespace
