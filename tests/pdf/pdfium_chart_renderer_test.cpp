/*
 * Runs the chart renderer on a real PdfEngine with small PDFs written in memory. openRenderer()
 * opens the bytes and wraps the resulting document, and runTask() waits for the coroutine. A job
 * hook lets a test count the engine's jobs or hold one, so it can look at the renderer while a
 * render is in flight. Documents opened here are disposed of and waited for before the test ends.
 */
#include "pdf/pdfium_chart_renderer.h"
#include "core/errors.h"
#include "support/run_task.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QSemaphore>
#include <atomic>
#include <functional>

namespace qv {
namespace {

using test::testPdfPageOfLines;
using test::writeTestPdf;

// The engine is taken by reference and has to outlive the coroutine; the tests declare it first,
// so it goes last. The bytes are taken by value and live in the coroutine's own frame.
QCoro::Task<std::shared_ptr<PdfiumChartRenderer>> openRenderer(PdfEngine& engine, QByteArray bytes) {
  auto opening = engine.open(std::move(bytes));
  const PdfDocumentId document = co_await opening;
  auto wrapping = PdfiumChartRenderer::over(engine, document);
  std::shared_ptr<PdfiumChartRenderer> renderer = co_await wrapping;
  co_return renderer;
}

// The future is a parameter of the lambda, not a capture: parameters are kept in the coroutine's
// frame, while captures would vanish with the temporary lambda.
void awaitDisposal(QFuture<void> disposal) {
  test::runTask([](QFuture<void> f) -> QCoro::Task<> { co_await f; }(std::move(disposal)));
}

TEST(PdfiumChartRenderer, AspectRatio_OfEachPage_LetterForAPageWithoutSize) {
  PdfEngine engine;
  test::TestPdfPage landscape = testPdfPageOfLines({"Wide"});
  landscape.width = 800;
  landscape.height = 600;
  const auto renderer = test::runTask(openRenderer(engine, writeTestPdf({testPdfPageOfLines({"Letter"}), landscape})));
  EXPECT_EQ(renderer->pageCount(), 2);
  EXPECT_DOUBLE_EQ(renderer->aspectRatio(0), 612.0 / 792.0);
  EXPECT_DOUBLE_EQ(renderer->aspectRatio(1), 800.0 / 600.0);
  // 400 wide at 800 to 600 gives a height of 300.
  const QImage wide = test::runTask(renderer->renderPage(1, 400));
  EXPECT_EQ(wide.size(), QSize(400, 300));
  awaitDisposal(renderer->dispose());

  // Built straight from a list of sizes without opening a document, as the ratio needs only the
  // list. An invalid size, a zero width and a zero height must all fall back to 612 / 792.
  const auto sizeless =
      std::make_shared<PdfiumChartRenderer>(engine, 0, QList<QSizeF>{QSizeF(), QSizeF(0, 100), QSizeF(100, 0)});
  for (int page = 0; page < 3; ++page) EXPECT_EQ(sizeless->aspectRatio(page), 0.7727272727272727) << page;
}

TEST(PdfiumChartRenderer, APageWithoutWidthOrHeight_RendersInTheLetterShape) {
  PdfEngine engine;
  test::TestPdfPage flat = testPdfPageOfLines({"Flat"});
  flat.width = 0;
  test::TestPdfPage thin = testPdfPageOfLines({"Thin"});
  thin.height = 0;
  const auto renderer = test::runTask(openRenderer(engine, writeTestPdf({flat, thin})));
  for (int page = 0; page < 2; ++page) {
    EXPECT_EQ(renderer->aspectRatio(page), 0.7727272727272727) << page;
    // 850 / 0.7727 gives 1100, so the bitmap follows the same fallback shape that aspectRatio()
    // reports.
    EXPECT_EQ(test::runTask(renderer->renderPage(page, 850)).size(), QSize(850, 1100)) << page;
  }
  awaitDisposal(renderer->dispose());
}

TEST(PdfiumChartRenderer, Dispose_WaitsForRendersInFlight_ClosesOnce) {
  PdfEngine engine;
  const auto renderer = test::runTask(openRenderer(engine, writeTestPdf({testPdfPageOfLines({"Page"})})));
  QSemaphore released;
  std::atomic<int> renders{0};
  engine.setJobHookForTest([&](PdfJobKind kind) {
    // Only the first render waits, which holds up the two queued behind it. The ten-second limit
    // lets a broken test end instead of hanging; the counter is atomic because the hook runs on
    // the engine's thread.
    if (kind == PdfJobKind::render && ++renders == 1) released.tryAcquire(1, 10'000);
  });
  auto first = renderer->renderPage(0, 100);
  auto second = renderer->renderPage(0, 200);
  auto third = renderer->renderPage(0, 300);
  const QFuture<void> disposal = renderer->dispose();
  // A render asked for after disposal began gets a null image and never reaches the engine, so the
  // count at the end is three, not four.
  auto late = renderer->renderPage(0, 100);
  EXPECT_TRUE(test::runTask(std::move(late)).isNull());  // at once, though the engine is held
  EXPECT_FALSE(disposal.isFinished());
  EXPECT_EQ(engine.counts().closed, 0);
  for (const auto& ask : {std::function<void()>([&] { (void)renderer->pageCount(); }),
                          std::function<void()>([&] { (void)renderer->aspectRatio(0); })}) {
    try {
      ask();
      ADD_FAILURE() << "the renderer answered after disposal began";
    } catch (const StateError& e) {
      EXPECT_EQ(e.message(), "PDF chart is closed");
    }
  }

  // One release is enough, since the second and third renders do not wait.
  released.release();
  EXPECT_EQ(test::runTask(std::move(first)).width(), 100);
  EXPECT_EQ(test::runTask(std::move(second)).width(), 200);
  EXPECT_EQ(test::runTask(std::move(third)).width(), 300);
  awaitDisposal(disposal);
  const QFuture<void> again = renderer->dispose();
  EXPECT_TRUE(again.isFinished());
  // The hook refers to local variables that are destroyed before the engine, so it is removed
  // first.
  engine.setJobHookForTest({});
  EXPECT_EQ(engine.counts().closed, 1);
  EXPECT_EQ(engine.counts().strayCloses, 0);
  EXPECT_EQ(renders, 3);
}

// A document of very many pages must not flood the engine's queue and the
// UI loop with a job per page.
TEST(PdfiumChartRenderer, PageSizes_AreReadInOneJob) {
  PdfEngine engine;
  std::atomic<int> jobs{0};
  engine.setJobHookForTest([&](PdfJobKind) { ++jobs; });
  const QList<test::TestPdfPage> pages(2'000, test::TestPdfPage{});
  const auto renderer = test::runTask(openRenderer(engine, writeTestPdf(pages)));
  EXPECT_EQ(renderer->pageCount(), 2'000);
  EXPECT_DOUBLE_EQ(renderer->aspectRatio(1'999), 612.0 / 792.0);
  // A job per page would make 2,001. The count is read before the disposal, so closing the
  // document cannot add to it.
  EXPECT_EQ(jobs, 2);  // the open and the sizes
  awaitDisposal(renderer->dispose());
  engine.setJobHookForTest({});
}

TEST(PdfiumChartRenderer, RenderInFlight_OutlivesTheLastOwner_ThenTheDocumentClosesOnce) {
  PdfEngine engine;
  auto renderer = test::runTask(openRenderer(engine, writeTestPdf({testPdfPageOfLines({"Page"})})));
  QSemaphore released;
  engine.setJobHookForTest([&](PdfJobKind kind) {
    if (kind == PdfJobKind::render) released.tryAcquire(1, 10'000);
  });
  auto rendering = renderer->renderPage(0, 120);
  const QFuture<void> disposal = renderer->dispose();
  // Drops the last owner while the render is still held; the render must nevertheless deliver its
  // image, and the disposal future must still finish.
  renderer.reset();
  released.release();
  EXPECT_EQ(test::runTask(std::move(rendering)).width(), 120);
  awaitDisposal(disposal);
  engine.setJobHookForTest({});
  EXPECT_EQ(engine.counts().closed, 1);
  EXPECT_EQ(engine.counts().open, 0);
}

// A valid page of 3 by 14,400 points at 900 pixels would need a bitmap
// 4.3 million pixels high; it renders at the widest size that fits instead.
TEST(PdfiumChartRenderer, AnExtremePage_RendersAtTheLargestWidthWithinTheSideLimit) {
  PdfEngine engine;
  test::TestPdfPage sliver = testPdfPageOfLines({});
  sliver.width = 3;
  sliver.height = 14'400;
  const auto renderer = test::runTask(openRenderer(engine, writeTestPdf({sliver})));
  const QImage image = test::runTask(renderer->renderPage(0, 900));
  ASSERT_FALSE(image.isNull());
  EXPECT_LE(image.height(), kPdfMaxRenderSide);
  // The side limit of 16,384 allows a width of 16,384 * 3 / 14,400 = 3.4, rounded down to 3, which
  // gives a height of 3 * 4,800 = 14,400.
  EXPECT_EQ(image.size(), pdfRenderPixelSize(900, 3.0 / 14'400));
  EXPECT_EQ(image.size(), QSize(3, 14'400));
  awaitDisposal(renderer->dispose());

  // An ordinary page keeps its width: 900 * 792 / 612 rounds to 1165. At 1 to 100,000 even a width
  // of 1 is too high, so the height is cut to 16,384 and the shape is given up. The last row shows
  // that a width above the limit passes unchanged when the height fits.
  const struct {
    int width;
    double ratio;
    QSize size;
  } sizes[] = {
      {900, 612.0 / 792.0, QSize(900, 1165)},
      {900, 1.0 / 4800, QSize(3, 14'400)},
      {900, 1.0 / 100'000, QSize(1, 16'384)},
      {20'000, 2.0, QSize(20'000, 10'000)},
  };
  for (const auto& c : sizes) EXPECT_EQ(pdfRenderPixelSize(c.width, c.ratio), c.size) << c.width << " " << c.ratio;
}

}  // namespace
}  // namespace qv
