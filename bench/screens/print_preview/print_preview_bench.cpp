// The print preview: a 300-song setlist from opening the preview to its
// first page image on screen (with the longest UI-thread step), one Letter
// page rasterised at 736 px × 2 through the PDF engine's worker, a zoom
// step to the next frame with the old images scaled, and the bar's slots
// with the command list.
#include "chordpro/chordpro_parser.h"
#include "menu/global_menu_controller.h"
#include "pdf/pdf_engine.h"
#include "print/chart_sheet.h"
#include "print/setlist_charts_sheet.h"
#include "screens/print/print_bar_slots.h"
#include "screens/print/print_page_geometry.h"
#include "screens/print/print_preview_body.h"
#include "screens/print/print_preview_screen.h"
#include "screens/print/print_service_qt.h"
#include "support/bench_runner.h"
#include "ui/foundation/navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorofuture.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString previewBenchChart(int characters, int seed) {
  QString text;
  int section = 0;
  while (text.size() < characters) {
    text += section % 2 ? QStringLiteral("{start_of_chorus}\n") : QStringLiteral("{start_of_verse}\n");
    for (int l = 0; l < 4; ++l) {
      text += QStringLiteral("[G]Line %1 of the [C]song goes [D]on and [Em]on\n").arg(seed + l);
    }
    text += section % 2 ? QStringLiteral("{end_of_chorus}\n") : QStringLiteral("{end_of_verse}\n");
    ++section;
  }
  return text;
}

// A three-page imported PDF every 50 songs, as the print benchmark has it.
QCoro::Task<std::vector<qv::SetlistChartPtr>> previewBenchSetlist() {
  qv::PrintChartOptions threePages;
  threePages.bodySize = 12;
  QCoro::Task<qv::PrintDocument> importing =
      qv::buildChartSheet({qv::parseChordPro(previewBenchChart(5200, 0)), QStringLiteral("Imported")}, threePages);
  const qv::PrintDocument imported = co_await std::move(importing);
  std::vector<qv::SetlistChartPtr> charts;
  for (int i = 0; i < 300; ++i) {
    auto chart = std::make_shared<qv::SetlistChart>();
    chart->title = QStringLiteral("Song %1").arg(i);
    // Songs 49, 99 and so on up to 299 come here: six of the 300, all with the same imported bytes
    // and no parsed chart.
    if (i % 50 == 49) {
      chart->pdf = imported.bytes;
    } else {
      chart->artist = QStringLiteral("The Band");
      // Asks for 1500 to 2999 characters, spread unevenly over the songs: song 1 asks for 1537,
      // and song 41 for 1517, because 41 × 37 = 1517 wraps to 17.
      chart->chart = qv::parseChordPro(previewBenchChart(1500 + (i * 37) % 1500, i));
      chart->key = QStringLiteral("G");
    }
    charts.push_back(std::move(chart));
  }
  co_return charts;
}

// The window the preview opens in: theme, navigator, message bar and the
// print service over the process's engine.
struct PreviewBenchWindow {
  // The scope below is given a pointer to `service`, so `service` is declared before `window`:
  // members are destroyed in reverse order, and the window's children go while the service still
  // exists.
  PreviewBenchWindow() : service(std::make_shared<qv::PdfEngine>()) {
    new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
    new qv::PrintServiceScope(&window, qv::PrintPreviewServices{.print = &service,
                                                                .menu = &qv::GlobalMenuController::instance(),
                                                                .tour = &qv::FirstRunCoachTour::instance()});
    home = new QWidget;
    navigator = new qv::Navigator(home);
    (new QVBoxLayout(&window))->addWidget(navigator);
    new qv::MessageBarHost(&window);
    window.resize(1000, 800);
    window.show();
  }
  qv::QtPrintService service;
  QWidget window;
  QWidget* home;
  qv::Navigator* navigator;
};

// Aim: 3 s to the first page image; no UI-thread step over 16 ms. The
// whole first set and the PNG bytes kept for it are counted too.
void BM_SetlistToFirstPageImage(benchmark::State& state) {
  // Built once before the timed loop, so generating and parsing the 300 songs is not part of the
  // figures.
  const std::vector<qv::SetlistChartPtr> charts = qv::bench::run(previewBenchSetlist());
  double longestStep = 0;
  double firstPage = 0;
  double wholeSet = 0;
  double keptMegabytes = 0;
  int pages = 0;
  for (auto _ : state) {
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    // Built after the clock starts and destroyed at the end of the round, so each round opens the
    // preview in a new window with a new engine, and the window's construction counts towards the
    // first page.
    PreviewBenchWindow host;
    qv::PrintPreviewRequest request;
    request.title = QStringLiteral("Tour");
    request.fileName = QStringLiteral("Tour");
    // Captures the list by value: the request holds its own shared pointers, while the songs
    // themselves are not copied.
    request.build = [charts](qv::PrintPageFormat format) {
      qv::PrintChartOptions options;
      options.format = format;
      return qv::buildSetlistChartsSheet(charts, options, QStringLiteral("Tour"));
    };
    // The loop's turns: the longest gap between two is the longest step.
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    double longest = 0;
    // A zero interval makes the timer fire once per turn of the event loop. A handler that blocks
    // the thread for 20 ms delays the next timeout, so the gap measured there is at least 20 ms.
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
      longest = std::max(longest, sinceTurn.nsecsElapsed() / 1e6);
      sinceTurn.restart();
    });
    turns.start();
    qv::bench::run(qv::showPrintPreview(host.home, request));
    auto* screen = dynamic_cast<qv::PrintPreviewScreen*>(host.navigator->currentRoute());
    if (!screen) qv::bench::failRun(QStringLiteral("no preview opened"));
    // An error ends the wait as well as an image does; otherwise a failed build or render would
    // leave the loop turning with nothing to wait for.
    qv::bench::turnLoopUntil(
        [screen] { return !screen->body()->pageView()->shown().isEmpty() || screen->body()->pageView()->error(); });
    if (screen->body()->pageView()->error()) qv::bench::failRun(*screen->body()->pageView()->error());
    // Handles the events already queued, a repaint for the new image among them, before the clock
    // is read.
    QApplication::processEvents();
    firstPage = std::max(firstPage, sinceOpen.nsecsElapsed() / 1e6);
    // Measured from the same start as the first page, so the whole-set time includes the
    // first-page time.
    qv::bench::turnLoopUntil(
        [screen] { return screen->body()->pageView()->state() == qv::SerialPreview::State::idle; });
    wholeSet = std::max(wholeSet, sinceOpen.nsecsElapsed() / 1e6);
    turns.stop();
    longestStep = std::max(longestStep, longest);
    // The page count and the kept bytes are those of the last round, while the three times are the
    // largest over the rounds.
    pages = static_cast<int>(screen->body()->pageView()->shown().size());
    qint64 kept = 0;
    for (const qv::PrintPageImage& page : screen->body()->pageView()->shown()) kept += page.png.size();
    keptMegabytes = kept / 1e6;
  }
  state.counters["pages"] = pages;
  state.counters["first_page_ms"] = firstPage;
  state.counters["whole_set_ms"] = wholeSet;
  state.counters["kept_png_mb"] = keptMegabytes;
  state.counters["longest_ui_step_ms"] = longestStep;
}
// Two fixed rounds, reported in wall time, since much of the wait is for work outside this thread.
QV_BENCHMARK(BM_SetlistToFirstPageImage)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The coroutine holds only a reference to the engine, so the caller must keep the engine alive
// until the task has finished. The id it returns is used with that same engine.
QCoro::Task<qv::PdfDocumentId> openBenchPage(qv::PdfEngine& engine) {
  QCoro::Task<qv::PrintDocument> building =
      qv::buildChartSheet({qv::parseChordPro(previewBenchChart(1500, 3)), QStringLiteral("Page")}, {});
  const qv::PrintDocument document = co_await std::move(building);
  auto opening = engine.open(document.bytes);
  const qv::PdfDocumentId id = co_await opening;
  co_return id;
}

// Renders page index 0, the first page. The engine is held by reference here too.
QCoro::Task<QImage> renderBenchPage(qv::PdfEngine& engine, qv::PdfDocumentId document, QSize pixels) {
  auto rendering = engine.render(document, 0, pixels);
  QImage image = co_await rendering;
  co_return image;
}

// Aim: 15 ms on the worker.
void BM_RasterOneLetterPage(benchmark::State& state) {
  qv::PdfEngine engine;
  const qv::PdfDocumentId document = qv::bench::run(openBenchPage(engine));
  const double dpi = qv::printPreviewResolution(736, 2, 612);
  const QSize pixels = qv::rasterPixelsOf(QSizeF(612, 792), dpi);
  for (auto _ : state) {
    const QImage image = qv::bench::run(renderBenchPage(engine, document, pixels));
    // Without this check a render that failed early would be reported as a very fast one.
    if (image.isNull()) qv::bench::failRun(QStringLiteral("the page did not render"));
    benchmark::DoNotOptimize(image);
  }
  state.counters["width"] = pixels.width();
}
// Wall time is needed here: the rendering runs on the engine's worker, and this thread's CPU time
// would leave it out.
QV_BENCHMARK(BM_RasterOneLetterPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pages already rendered, handed out at once.
class ReadyPages final : public qv::PageRasterSequence {
 public:
  explicit ReadyPages(int count) : left_(count) {}
  QCoro::Task<std::optional<QImage>> next() override {
    // With a count of 12, calls 1 to 12 return a page and the 13th ends the sequence. The counter
    // then stays below zero, so later calls end it too.
    if (left_-- <= 0) co_return std::nullopt;
    // 1472 is 736 × 2, and 1905 is 1472 × 792 / 612 rounded, which gives the image a Letter page's
    // proportions. A new QImage has undefined pixels until it is filled.
    QImage page(1472, 1905, QImage::Format_RGB32);
    page.fill(Qt::white);
    co_return page;
  }
  void cancel() override { left_ = 0; }

 private:
  int left_;
};

// Ignores the bytes and the resolution and gives each caller a new sequence of 12 white pages,
// which keeps the PDF engine's cost out of the benchmarks that use it.
class ReadyPrintService final : public qv::PrintService {
 public:
  bool canRasterize() const override { return true; }
  std::unique_ptr<qv::PageRasterSequence> rasterize(QByteArray, double) override {
    return std::make_unique<ReadyPages>(12);
  }
  QCoro::Task<bool> printPdf(QString, qv::PrintPageFormat, qv::PrintLayoutCallback) override { co_return false; }
};

QCoro::Task<QByteArray> benchBytes() { co_return QByteArray("pdf"); }

// Aim: 8 ms from the step to the drawn frame.
void BM_ZoomStepToNextFrame(benchmark::State& state) {
  // Declared before the window, so the body, a child of the window, is destroyed before the
  // service it was given.
  ReadyPrintService service;
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  auto* body = new qv::PrintPreviewBody(
      service, qv::printPageFormat(qv::PrintPageFormat::letter()), [](qv::PrintPageFormat) { return benchBytes(); },
      1.0, {}, &window);
  (new QVBoxLayout(&window))->addWidget(body);
  window.resize(1000, 800);
  window.show();
  // Waits until all 12 pages are in and the visible ones are decoded, so that neither job falls
  // into the first timed zoom steps.
  qv::bench::turnLoopUntil([body] {
    return body->pageView()->state() == qv::SerialPreview::State::idle && body->pageView()->shown().size() == 12 &&
           body->visiblePagesDecoded();
  });
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    // The body starts at 1.0 and the first round sets 1.1, so each round is a real change of zoom.
    body->setZoom(wide ? 1.1 : 1.0);
    // repaint() paints before it returns, whereas update() would only queue a paint that this
    // loop, which runs no events, would not reach.
    body->scrollArea()->viewport()->repaint();
  }
  state.counters["pages"] = static_cast<double>(body->pageView()->shown().size());
}
QV_BENCHMARK(BM_ZoomStepToNextFrame)->Unit(benchmark::kMillisecond);

QCoro::Task<qv::PrintDocument> benchDocument(qv::PrintPageFormat) { co_return qv::PrintDocument{}; }

// Aim: 20 µs.
void BM_BarSlotsAndCommands(benchmark::State& state) {
  ReadyPrintService service;
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  qv::PrintPreviewRequest request;
  request.title = QStringLiteral("Tour");
  request.build = [](qv::PrintPageFormat format) { return benchDocument(format); };
  request.rebuild = [](qv::PrintPageFormat format, qv::PrintRebuildOptions) { return benchDocument(format); };
  auto* screen = new qv::PrintPreviewScreen(request, {}, qv::PrintPreviewServices{.print = &service}, &window);
  const std::set<qv::PrintBarSlot> every{
      qv::PrintBarSlot::pageLayout, qv::PrintBarSlot::save,  qv::PrintBarSlot::chordStyle, qv::PrintBarSlot::textSize,
      qv::PrintBarSlot::pages,      qv::PrintBarSlot::paper, qv::PrintBarSlot::chords};
  int width = 500;
  for (auto _ : state) {
    // Steps through 101 widths: 507, 514 and so on up to 1200, then 500 again. Neighbouring rounds
    // therefore ask for different widths.
    width = width >= 1200 ? 500 : width + 7;
    benchmark::DoNotOptimize(qv::printBarSlots(every, true, 2, width));
    benchmark::DoNotOptimize(screen->commands());
  }
}
QV_BENCHMARK(BM_BarSlotsAndCommands)->Unit(benchmark::kMicrosecond);

}  // namespace
