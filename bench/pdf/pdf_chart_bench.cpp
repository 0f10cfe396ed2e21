// The PDF chart on screen:
//   one Letter page printed by this application's chart sheet (a chart of
//   10,000 characters) rendered through the engine's worker 1,400 and
//   2,400 pixels wide (aims: 40 ms and 100 ms);
//   the UI thread's share of a page request: the await, the cache insert
//   and the notification, over a renderer whose image is ready (aim
//   0.5 ms);
//   a cache hit, request and peek of an exact page (aim 1 µs);
//   painting one exact slot 1:1 at 1,400 pixels wide (aim 1 ms);
//   opening a 40-page file to the first page painted (aim 150 ms wall, no
//   UI-thread step above 16 ms: the longest gap between turns of the UI
//   loop is reported as max_ui_step_ms);
//   one zoom frame, three visible pages drawn from scaled images (aim
//   8 ms).
#include "chordpro/chordpro_parser.h"
#include "pdf/pdf_chart_opener.h"
#include "pdf/pdf_engine.h"
#include "pdf/pdf_page_cache.h"
#include "pdf/pdf_zoom_controller.h"
#include "pdf/pdfium_chart_renderer.h"
#include "print/chart_sheet.h"
#include "settings/in_memory_settings_repository.h"
#include "support/bench_runner.h"
#include "support/test_pdf.h"
#include "ui/pdf_chart/pdf_chart_view.h"
#include "ui/pdf_chart/pdf_page_slot.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorofuture.h>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A printed chart of about 10,000 characters: verses of chord lines.
const QByteArray& printedChart() {
  static const QByteArray bytes = [] {
    QString chart = QStringLiteral("{title: Long Road}\n");
    int verse = 0;
    while (chart.size() < 10'000) {
      chart += QStringLiteral("{comment: Verse %1}\n").arg(++verse);
      for (int line = 0; line < 4; ++line) {
        chart += QStringLiteral("[G]Walking down the [C]road again, [D]singing all the [Em]way home %1\n").arg(line);
      }
    }
    qv::PrintChartOptions options;
    options.columns = 2;
    const qv::PrintDocument printed =
        qv::bench::run(qv::buildChartSheet({qv::parseChordPro(chart), QStringLiteral("Long Road"),
                                            QStringLiteral("The Band"), QStringLiteral("G"), 96, 0, 0},
                                           options));
    return printed.bytes;
  }();
  return bytes;
}

QCoro::Task<std::shared_ptr<qv::PdfiumChartRenderer>> openBytes(qv::PdfEngine& engine, QByteArray bytes) {
  auto opening = engine.open(std::move(bytes));
  const qv::PdfDocumentId document = co_await opening;
  auto wrapping = qv::PdfiumChartRenderer::over(engine, document);
  co_return co_await wrapping;
}

void awaitFuture(QFuture<void> future) {
  qv::bench::run([](QFuture<void> f) -> QCoro::Task<> { co_await f; }(std::move(future)));
}

void BM_PrintedPage_RenderedThroughTheWorker(benchmark::State& state) {
  qv::PdfEngine engine;
  const auto renderer = qv::bench::run(openBytes(engine, printedChart()));
  const int width = static_cast<int>(state.range(0));
  QImage image;
  for (auto _ : state) {
    image = qv::bench::run(renderer->renderPage(0, width));
    if (image.isNull()) qv::bench::failRun(QStringLiteral("the page did not render"));
  }
  state.counters["height"] = image.height();
  awaitFuture(renderer->dispose());
}
QV_BENCHMARK(BM_PrintedPage_RenderedThroughTheWorker)->Arg(1'400)->Arg(2'400)->Unit(benchmark::kMillisecond);

// A renderer whose image is ready at once: what is left is the UI's share.
class ReadyRenderer final : public qv::PdfChartRenderer {
 public:
  ReadyRenderer() : image_(1'400, 1'812, QImage::Format_RGB32) { image_.fill(Qt::white); }  // as the renderer gives
  int pageCount() const override { return 40; }
  double aspectRatio(int) const override { return 8.5 / 11; }
  QCoro::Task<QImage> renderPage(int, int) override {
    QImage copy = image_;
    co_return copy;
  }
  QFuture<void> dispose() override { return QtFuture::makeReadyFuture(); }

 private:
  QImage image_;
};

void BM_PageRequest_UiShare(benchmark::State& state) {
  qv::PdfPageCache cache(std::make_shared<ReadyRenderer>());
  int notified = 0;
  QObject::connect(&cache, &qv::PdfPageCache::changed, [&] { ++notified; });
  int width = 1'400;
  for (auto _ : state) {
    cache.setPixelWidth(width = width == 1'400 ? 1'401 : 1'400);  // the page is not exact any more
    cache.request(0);
  }
  if (notified == 0) qv::bench::failRun(QStringLiteral("no page arrived"));
}
QV_BENCHMARK(BM_PageRequest_UiShare)->Unit(benchmark::kMicrosecond);

void BM_CacheHit(benchmark::State& state) {
  qv::PdfPageCache cache(std::make_shared<ReadyRenderer>());
  cache.setPixelWidth(1'400);
  cache.request(0);
  if (!cache.isExact(0)) qv::bench::failRun(QStringLiteral("the page is not exact"));
  for (auto _ : state) {
    cache.request(0);
    QImage image = cache.peek(0);
    benchmark::DoNotOptimize(image);
  }
}
QV_BENCHMARK(BM_CacheHit)->Unit(benchmark::kNanosecond);

void BM_PaintExactSlot_1400(benchmark::State& state) {
  qv::PdfPageCache cache(std::make_shared<ReadyRenderer>());
  cache.setPixelWidth(1'400);
  cache.request(0);
  qv::detail::PdfPageSlot slot(cache, 0, true);
  QImage target(1'400, 1'812, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    slot.paint(painter, QRectF(0, 0, 1'400, 1'812));
  }
  if (slot.lastFiltering() != qv::detail::PdfSlotFiltering::none) qv::bench::failRun(QStringLiteral("filtered"));
}
QV_BENCHMARK(BM_PaintExactSlot_1400)->Unit(benchmark::kMicrosecond);

QByteArray fortyPages() {
  QList<qv::test::TestPdfPage> pages;
  for (int page = 0; page < 40; ++page) {
    pages << qv::test::testPdfPageOfLines(
        {QStringLiteral("Page %1").arg(page + 1), QStringLiteral("[G]Walking down the [C]road again")},
        qv::test::TestPdfFont::helvetica, 24, 30);
  }
  return qv::test::writeTestPdf(pages);
}

// The 40-page chart as a file in `dir`.
QString writeFortyPages(const QTemporaryDir& dir) {
  const QString file = dir.filePath(QStringLiteral("forty.pdf"));
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(fortyPages()) < 0) qv::bench::failRun(QStringLiteral("no file"));
  return file;
}

// A themed window for the view.
struct ViewWindow {
  QWidget window;
  qv::InMemorySettingsRepository settings;
  qv::PdfZoomController zoom{settings};
  ViewWindow() {
    new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
    (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0);
    window.resize(1'000, 1'300);
  }
  qv::PdfChartView* add(const QString& file) {
    auto* view = new qv::PdfChartView(qv::PdfChartViewInputs{.file = file, .storedRef = std::nullopt, .zoom = &zoom},
                                      qv::PdfChartView::chartViewPadding());
    window.layout()->addWidget(view);
    window.show();
    return view;
  }
};

void BM_OpenFortyPages_ToTheFirstPagePainted(benchmark::State& state) {
  QTemporaryDir dir;
  const QString file = writeFortyPages(dir);
  (void)qv::pdfChartEngine().counts();  // the engine's worker starts in the first open, as in the program
  qint64 longestStep = 0;
  for (auto _ : state) {
    ViewWindow host;
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
      longestStep = std::max(longestStep, sinceTurn.nsecsElapsed());
      sinceTurn.restart();
    });
    turns.start();
    qv::PdfChartView* view = host.add(file);
    qv::bench::turnLoopUntil([&] { return view->pageCache() && view->pageCache()->isExact(0); });
    view->scrollArea()->viewport()->repaint();
    if (view->slotFiltering(0) == qv::detail::PdfSlotFiltering::blank) qv::bench::failRun(QStringLiteral("blank"));
  }
  state.counters["max_ui_step_ms"] = static_cast<double>(longestStep) / 1e6;
}
QV_BENCHMARK(BM_OpenFortyPages_ToTheFirstPagePainted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZoomFrame_ThreeScaledPages(benchmark::State& state) {
  QTemporaryDir dir;
  const QString file = writeFortyPages(dir);
  ViewWindow host;
  host.window.resize(1'000, 2'400);  // three pages in sight
  qv::PdfChartView* view = host.add(file);
  qv::bench::turnLoopUntil([&] {
    if (!view->pageCache()) return false;
    for (int page : view->builtPages()) {
      if (!view->pageCache()->isExact(page)) return false;
    }
    return true;
  });
  QWidget* viewport = view->scrollArea()->viewport();
  double scale = 1.0;
  for (auto _ : state) {
    scale = scale >= 1.5 ? 1.05 : scale + 0.05;  // never settles: the pages are drawn from scaled images
    host.zoom.setScale(scale);
    viewport->repaint();
  }
  state.counters["pages_drawn"] = static_cast<double>(view->builtPages().size());
}
QV_BENCHMARK(BM_ZoomFrame_ThreeScaledPages)->Unit(benchmark::kMillisecond);

}  // namespace
