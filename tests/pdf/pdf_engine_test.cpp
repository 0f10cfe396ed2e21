/*
 * Drives PdfEngine through its futures: documents are opened, read, rendered and closed by jobs
 * that run one after another on the engine's thread, with the PDF work done in a separate worker
 * process. The tests check results and refusals, and what happens when a worker loops, crashes,
 * stalls or cannot start. Worker counts and the list of child processes show when a worker is
 * replaced and that none is left over. A document has to be opened first and its id passed to each
 * later job.
 */
#include "pdf/pdf_engine.h"
#include "fixtures/pdfs/hostile_pdfs.h"
#include "pdf/pdf_errors.h"
#include "pdf/pdf_limits.h"
#include "support/pdf_worker_probe.h"
#include "support/run_task.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <set>

namespace qv {
namespace {

using test::testPdfPageOfLines;
using test::writeTestPdf;

template <class T>
T await(QFuture<T> future) {
  // The named value keeps the result in the coroutine's frame until it is returned; the future
  // comes in as a parameter so that it lives there too.
  return test::runTask([](QFuture<T> f) -> QCoro::Task<T> {
    T value = co_await f;
    co_return value;
  }(std::move(future)));
}

void await(QFuture<void> future) {
  test::runTask([](QFuture<void> f) -> QCoro::Task<> { co_await f; }(std::move(future)));
}

// E is named by the caller and T is deduced. An exception of another type is not caught here and
// fails the test, so the kind of failure is checked too.
template <class E, class T>
void expectFailure(QFuture<T> future) {
  try {
    await(std::move(future));
    ADD_FAILURE() << "the job did not fail";
  } catch (const E&) {
  }
}

TEST(PdfEngine, ZeroPageDocument_OpensWithNoPages) {
  PdfEngine engine;
  const PdfDocumentId document = await(engine.open(writeTestPdf({})));
  EXPECT_EQ(await(engine.pageCount(document)), 0);
  await(engine.close(document));
  EXPECT_EQ(engine.counts().opened, 1);
  EXPECT_EQ(engine.counts().closed, 1);
}

TEST(PdfEngine, UnreadableBytes_FailTheOpen_AndOpenNothing) {
  PdfEngine engine;
  const QByteArray good = writeTestPdf({testPdfPageOfLines({"Walking down the road again"})});
  for (const QByteArray& bytes : {QByteArray("not a pdf"), QByteArray(), QByteArray("%PDF-1.7\n%%EOF"),
                                  test::truncatedPdf(good), test::randomBytes(4096, 88)}) {
    expectFailure<PdfOpenError>(engine.open(bytes));
  }
  // A failed open does not count as opened, so five refusals leave this at 0.
  EXPECT_EQ(engine.counts().opened, 0);
  EXPECT_EQ(engine.counts().workersStarted, 1);  // a refusal is no reason for a new worker
}

// Waits until every worker this process started is gone (reaped).
void expectNoWorkerLeft() {
  // Looks at children of the whole test process, so a worker of another living engine would count
  // as left over.
  test::pumpUntil([] { return test::childProcesses().isEmpty(); });
  EXPECT_TRUE(test::childProcesses().isEmpty());
}

TEST(PdfEngine, JobPastItsLimit_EndsItsWorker_AndTheNextJobRunsAtOnce) {
  constexpr std::chrono::milliseconds kLimit{1'500};
  PdfEngine engine(PdfEngineOptions{.limits = {.open = kLimit, .text = kLimit, .render = kLimit}});
  QElapsedTimer waited;
  waited.start();
  // Both opens are queued before either is awaited, so the good one really waits behind the
  // looping one.
  QFuture<PdfDocumentId> looping = engine.open(test::loopingPageTreePdf());
  QFuture<PdfDocumentId> good = engine.open(writeTestPdf({testPdfPageOfLines({"After the loop"})}));
  expectFailure<PdfJobTimeoutError>(looping);
  // The lower bound shows that the job ran into its limit and was not refused early as unreadable.
  EXPECT_GE(waited.elapsed(), kLimit.count());
  EXPECT_LT(waited.elapsed(), kLimit.count() + 5'000);
  // The job behind it ran at once, on a fresh worker.
  const PdfDocumentId document = await(good);
  // Measured from the same start: both jobs together must stay below 6.5 s.
  EXPECT_LT(waited.elapsed(), kLimit.count() + 5'000);
  EXPECT_EQ(await(engine.pageText(document, 0)).fullText, "After the loop");
  EXPECT_EQ(engine.counts().workersStarted, 2);

  // Only the fresh worker is left, and it is idle.
  const QList<pid_t> workers = test::childProcesses();
  ASSERT_EQ(workers.size(), 1);
  const qint64 before = test::cpuTicksOf(workers[0]);
  QThread::msleep(500);
  // At the usual 100 ticks a second on Linux, a spinning worker would add about 50 in the half
  // second; 5 leaves room for ordinary wake-ups.
  EXPECT_LE(test::cpuTicksOf(workers[0]) - before, 5) << "a worker still spins";
  await(engine.close(document));
}

TEST(PdfEngine, WorkerCrash_FailsItsJob_AndTheNextJobGetsAFreshWorker) {
  PdfEngine engine(PdfEngineOptions{.program = test::testPdfWorkerProgram()});
  const QByteArray chart = writeTestPdf({testPdfPageOfLines({"Walking down the road again"})});
  const PdfDocumentId good = await(engine.open(chart));
  // The fault names only the pageText job, so this open succeeds, and with no page number it
  // strikes on whichever page is asked for.
  const PdfDocumentId crashing = await(engine.open(test::withWorkerFault(chart, "crash pageText")));
  expectFailure<PdfWorkerCrashError>(engine.pageText(crashing, 0));
  // That document is not sent to a worker again.
  expectFailure<PdfWorkerCrashError>(engine.pageText(crashing, 0));
  // Still 1 after two failures: the second was refused without a worker, and a new one starts only
  // when a job needs it.
  EXPECT_EQ(engine.counts().workersStarted, 1);
  // The other one is opened again in the next worker.
  EXPECT_EQ(await(engine.pageText(good, 0)).fullText, "Walking down the road again");
  EXPECT_EQ(engine.counts().workersStarted, 2);
  // A document whose worker crashed can still be closed, and must be for the open count to return
  // to 0.
  await(engine.close(crashing));
  await(engine.close(good));
  EXPECT_EQ(engine.counts().open, 0);
}

TEST(PdfEngine, MissingWorkerProgram_FailsEachJobClearly) {
  PdfEngine engine(PdfEngineOptions{.program = QStringLiteral("/nowhere/quorvella-pdf-worker")});
  // The second attempt shows that a failed start leaves the engine able to take a job and report
  // the failure again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      await(engine.open(writeTestPdf({})));
      ADD_FAILURE() << "opened without a worker";
    } catch (const PdfWorkerCrashError& e) {
      EXPECT_TRUE(e.message().contains("/nowhere/quorvella-pdf-worker")) << e.message().toStdString();
    }
  }
}

TEST(PdfEngine, Pages_GiveSizeTextAndRender) {
  PdfEngine engine;
  test::TestPdfPage landscape = testPdfPageOfLines({"Across the page"});
  // A page with its sides swapped shows up mixed-up widths and heights, or sizes given in the
  // wrong page order.
  landscape.width = 792;
  landscape.height = 612;
  const PdfDocumentId document =
      await(engine.open(writeTestPdf({testPdfPageOfLines({"Walking down the road"}), landscape})));
  EXPECT_EQ(await(engine.pageCount(document)), 2);
  EXPECT_EQ(await(engine.pagePointSizes(document)), (QList<QSizeF>{QSizeF(612, 792), QSizeF(792, 612)}));
  const PdfPageText text = await(engine.pageText(document, 0));
  ASSERT_EQ(text.fragments.size(), 1);
  const PdfTextFragment& fragment = text.fragments[0];
  // start and length index into fullText, so the fragment's text is cut from there.
  EXPECT_EQ(text.fullText.mid(fragment.start, fragment.length), "Walking down the road");
  // The first baseline lies 72 points below the top of a 792-point page; y grows upwards.
  EXPECT_NEAR(fragment.bounds.left, 72, 1.5);
  // The baseline is at 792 - 72 = 720. The letters rise above it, so the top lies between 720 and
  // 732, and the bottom falls below 720.
  EXPECT_GT(fragment.bounds.top, 720);
  EXPECT_LT(fragment.bounds.top, 732);
  EXPECT_LT(fragment.bounds.bottom, 720);
  EXPECT_FALSE(fragment.charBoxes.isEmpty());
  // Page numbers start at 0, so this is the landscape page, at half its 792 by 612 points.
  const QImage image = await(engine.render(document, 1, QSize(396, 306)));
  EXPECT_EQ(image.size(), QSize(396, 306));
  await(engine.close(document));
}

// A page of an extreme shape must not make the engine allocate gigabytes.
TEST(PdfEngine, Render_RefusesEmptyAndOversizedImages) {
  PdfEngine engine;
  const PdfDocumentId document = await(engine.open(writeTestPdf({testPdfPageOfLines({"Tall"})})));
  // The bound is inclusive: a side of kPdfMaxRenderSide renders and one pixel more is refused,
  // whether it is the width or the height.
  const QList<std::pair<QSize, bool>> cases{{QSize(0, 10), false},
                                            {QSize(10, -1), false},
                                            {QSize(64, kPdfMaxRenderSide + 1), false},
                                            {QSize(kPdfMaxRenderSide + 1, 64), false},
                                            {QSize(64, kPdfMaxRenderSide), true}};
  for (const auto& [pixels, rendered] : cases) {
    const QImage image = await(engine.render(document, 0, pixels));
    // A refusal is a null image, not an exception. It is mapped to QSize() by hand because a null
    // image reports 0 by 0, while QSize() is -1 by -1.
    EXPECT_EQ(image.isNull() ? QSize() : image.size(), rendered ? pixels : QSize()) << pixels.width();
  }
  await(engine.close(document));
}

TEST(PdfEngine, ClosedDocument_RefusesJobs_AndASecondCloseIsStray) {
  PdfEngine engine;
  const PdfDocumentId document = await(engine.open(writeTestPdf({testPdfPageOfLines({"A line"})})));
  await(engine.close(document));
  expectFailure<StateError>(engine.pageCount(document));
  expectFailure<StateError>(engine.pageText(document, 0));
  // The second close fails and is counted as stray, so closed stays at 1 and open does not fall
  // below 0.
  expectFailure<StateError>(engine.close(document));
  const PdfEngineCounts counts = engine.counts();
  EXPECT_EQ(counts.closed, 1);
  EXPECT_EQ(counts.open, 0);
  EXPECT_EQ(counts.strayCloses, 1);
}

TEST(PdfEngine, EveryJob_RunsOnTheEngineThread_InTheOrderAskedFor) {
  PdfEngine engine;
  std::mutex mutex;
  std::set<QThread*> threads;
  QList<PdfJobKind> kinds;
  engine.setJobHookForTest([&](PdfJobKind kind) {
    // The hook runs on the engine's thread, while the test owns these containers on its own.
    const std::lock_guard lock(mutex);
    threads.insert(QThread::currentThread());
    kinds.append(kind);
  });
  const PdfDocumentId document = await(engine.open(writeTestPdf({testPdfPageOfLines({"A line of text"})})));
  // None of these jobs is awaited, so they queue up behind one another with the close last.
  QFuture<int> count = engine.pageCount(document);
  QFuture<PdfPageText> text = engine.pageText(document, 0);
  QFuture<QList<QSizeF>> sizes = engine.pagePointSizes(document);
  QFuture<QImage> image = engine.render(document, 0, QSize(61, 79));
  QFuture<void> closing = engine.close(document);
  await(closing);
  // Only the close was awaited; as jobs run in order, the ones asked for before it must be
  // finished by now.
  EXPECT_TRUE(count.isFinished() && text.isFinished() && sizes.isFinished() && image.isFinished());
  // The engine is declared first and so destroyed last; the hook must go before the mutex and
  // containers it refers to.
  engine.setJobHookForTest({});
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_FALSE(threads.contains(QThread::currentThread()));
  EXPECT_EQ(kinds, (QList<PdfJobKind>{PdfJobKind::open, PdfJobKind::pageCount, PdfJobKind::pageText,
                                      PdfJobKind::pagePointSizes, PdfJobKind::render, PdfJobKind::close}));
}

TEST(PdfEngine, Destruction_EndsAStalledWorker_AndFailsTheJobsLeft) {
  auto engine = std::make_unique<PdfEngine>(PdfEngineOptions{.program = test::testPdfWorkerProgram()});
  const PdfDocumentId document =
      await(engine->open(test::withWorkerFault(writeTestPdf({testPdfPageOfLines({"Held"})}), "stall pageText")));
  // The worker pauses in an endless loop on this job, so it never answers, and the job queued next
  // cannot start.
  const QFuture<PdfPageText> stalled = engine->pageText(document, 0);
  const QFuture<int> queued = engine->pageCount(document);
  QThread::msleep(100);  // the stall is under way in the worker

  QElapsedTimer destroying;
  destroying.start();
  engine.reset();
  // The destructor must end the stalled worker instead of waiting for an answer that never comes.
  EXPECT_LT(destroying.elapsed(), 2'000) << "the destructor waited for the worker";
  test::pumpUntil([&] { return stalled.isFinished() && queued.isFinished(); });
  // The running job and the one that never started fail alike, so no future is left pending.
  expectFailure<StateError>(stalled);
  expectFailure<StateError>(queued);
  expectNoWorkerLeft();
}

// Here the engine's own thread is blocked and not the worker, so ending the worker would not free
// it; the destructor has to return and let the thread finish by itself.
TEST(PdfEngine, Destruction_WithAHeldHook_LeavesTheUiLoopFree_AndTheThreadEndsLater) {
  auto engine = std::make_unique<PdfEngine>();
  const PdfDocumentId document = await(engine->open(writeTestPdf({testPdfPageOfLines({"Held page"})})));
  QSemaphore released;
  std::atomic<bool> held{false};
  // The hook's state goes with the engine's thread: once it expired, that
  // thread ended and freed everything it held.
  auto threadState = std::make_shared<int>(0);
  const std::weak_ptr<int> threadGone = threadState;
  engine->setJobHookForTest([&released, &held, threadState](PdfJobKind kind) {
    if (kind != PdfJobKind::pageText) return;
    held = true;
    released.tryAcquire(1, 10'000);
  });
  // Drops the test's own share, so only copies of the hook keep the state alive and its expiry can
  // be observed.
  threadState.reset();
  const QFuture<PdfPageText> stalled = engine->pageText(document, 0);
  test::pumpUntil([&] { return held.load(); });

  QElapsedTimer destroying;
  destroying.start();
  engine.reset();
  EXPECT_LT(destroying.elapsed(), 2'000) << "the destructor waited for the held thread";
  bool turned = false;
  // A zero timer fires only if the event loop turns, which shows that the destructor left this
  // thread free.
  QTimer::singleShot(0, [&] { turned = true; });
  test::pumpUntil([&] { return turned; }, std::chrono::seconds(2));
  // The job cannot settle while its thread is still held in the hook.
  EXPECT_FALSE(stalled.isFinished());

  released.release();
  // The hook refers to released and held, so the test must not return before the thread has let go
  // of the hook.
  test::pumpUntil([&] { return threadGone.expired(); });
  expectFailure<StateError>(stalled);
  expectNoWorkerLeft();
}

}  // namespace
}  // namespace qv
