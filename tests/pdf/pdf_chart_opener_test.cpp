/*
 * Checks how a chart file is opened: which files are refused and with what message, and what is
 * left behind afterwards. The tests share the engine from pdfChartEngine(), so they compare its
 * counts with values read beforehand, and they leave no document open and no hook set. Time comes
 * from FakeTimers, so the open limit passes only when a test advances it.
 */
#include "pdf/pdf_chart_opener.h"
#include "fakes/fake_timers.h"
#include "pdf/pdf_engine.h"
#include "pdf/pdf_font_info.h"
#include "pdf/pdf_limits.h"
#include "print/pdf_fixtures.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <sys/stat.h>
#include <QFile>
#include <QSemaphore>
#include <atomic>

namespace qv {
namespace {

// The restores the opener made, counted through the test hook.
struct FontInfoRestores {
  FontInfoRestores() {
    // The hook holds one function, so the newest instance takes over the counting.
    pdfFontInfoRestoreHookForTesting() = [this] { ++count; };
  }
  int count = 0;
};

// Gives the refusal's message, or "(opened)" when nothing was refused, so an unexpected success
// shows up as a text mismatch. Other exception types pass through and fail the test.
QString openFailure(QString file, OneShotTimers& timers) {
  try {
    (void)test::runTask(openPdfiumChartRenderer(std::move(file), timers));
  } catch (const PdfChartOpenException& e) {
    return e.message();
  }
  return QStringLiteral("(opened)");
}

QByteArray chartFileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void awaitChartDisposal(QFuture<void> disposal) {
  // The future is a parameter and not a capture: parameters are moved into the coroutine's frame,
  // while captures would stay in the temporary lambda object.
  test::runTask([](QFuture<void> f) -> QCoro::Task<> { co_await f; }(std::move(disposal)));
}

TEST(PdfChartOpener, AMissingFile_IsRefusedWithoutTouchingTheEngine) {
  const test::TempDir dir;
  test::FakeTimers timers;
  const FontInfoRestores restores;
  const int openedBefore = pdfChartEngine().counts().opened;
  EXPECT_EQ(openFailure(dir.file(QStringLiteral("gone.pdf")), timers),
            "This song's PDF chart file is missing from this device.");
  EXPECT_EQ(pdfChartEngine().counts().opened, openedBefore);
  // The file is refused before the engine is asked, so there is no font info to restore; the
  // refusals in the next test do restore it once.
  EXPECT_EQ(restores.count, 0);
}

TEST(PdfChartOpener, UnreadableAndProtectedFiles_GiveTheCorruptedMessage) {
  const test::TempDir dir;
  test::FakeTimers timers;
  const QByteArray good = test::writeTestPdf({test::testPdfPageOfLines({"Locked"})});
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"garbage", QByteArray("this is no PDF at all, only noise \x01\x02\x03")},
      {"encrypted", test::encryptedPdf(good, QStringLiteral("user"), QStringLiteral("owner"))},
      {"empty", QByteArray()},
  };
  for (const auto& c : cases) {
    // A fresh count for each case, so that each failed open must restore exactly once.
    const FontInfoRestores restores;
    const int openBefore = pdfChartEngine().counts().open;
    EXPECT_EQ(openFailure(dir.write(QString::fromLatin1(c.name) + ".pdf", c.bytes), timers),
              "Couldn't open this PDF - it may be corrupted or password-protected.")
        << c.name;
    EXPECT_EQ(restores.count, 1) << c.name;
    // A refused file must not leave a document open in the shared engine.
    EXPECT_EQ(pdfChartEngine().counts().open, openBefore) << c.name;
  }
}

// The engine reads only plain files of a bounded size: a pipe named .pdf
// would never end, a file past the bound would only fill memory.
TEST(PdfChartOpener, APipeAndAnOversizedFile_AreRefusedAtOnce) {
  const test::TempDir dir;
  test::FakeTimers timers;
  const QString pipe = dir.file(QStringLiteral("endless.pdf"));
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so an
  // opener that did not check the file type first would hang.
  ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
  QFile oversized(dir.file(QStringLiteral("huge.pdf")));
  ASSERT_TRUE(oversized.open(QIODevice::WriteOnly));
  ASSERT_TRUE(oversized.write("%PDF-1.4\n") > 0);
  // One byte past the bound is the smallest size that must be refused.
  ASSERT_TRUE(oversized.resize(kPdfMaxFileBytes + 1));  // sparse: no disk spent
  oversized.close();
  for (const QString& file : {pipe, oversized.fileName()}) {
    EXPECT_EQ(openFailure(file, timers), "Couldn't open this PDF - it may be corrupted or password-protected.")
        << file.toStdString();
  }
}

TEST(PdfChartOpener, AGoodFile_OpensAndRestoresTheFontInfoOnce) {
  const test::TempDir dir;
  test::FakeTimers timers;
  const FontInfoRestores restores;
  const QString file =
      dir.write(QStringLiteral("chart.pdf"),
                test::writeTestPdf({test::testPdfPageOfLines({"A"}), test::testPdfPageOfLines({"B"})}));
  const QByteArray before = chartFileBytes(file);
  const auto renderer = test::runTask(openPdfiumChartRenderer(file, timers));
  EXPECT_EQ(renderer->pageCount(), 2);
  EXPECT_EQ(chartFileBytes(file), before);  // viewing never changes the file
  EXPECT_EQ(restores.count, 1);
  EXPECT_EQ(timers.pending(), 0);  // the limit is cancelled once the open settled
  // Waits for the close, because later tests compare the shared engine's open count.
  awaitChartDisposal(renderer->dispose());
}

TEST(PdfChartOpener, AnOpenHeldPastTheLimit_IsRefused_AndItsLateDocumentIsClosed) {
  const test::TempDir dir;
  test::FakeTimers timers;
  const FontInfoRestores restores;
  const QString file = dir.write(QStringLiteral("slow.pdf"), test::writeTestPdf({test::testPdfPageOfLines({"Slow"})}));
  PdfEngine& engine = pdfChartEngine();
  const int openBefore = engine.counts().open;
  const int closedBefore = engine.counts().closed;
  QSemaphore released;
  // Atomic because the hook sets it on the engine's thread while the test polls it here.
  std::atomic<bool> held{false};
  engine.setJobHookForTest([&](PdfJobKind kind) {
    // Other jobs pass freely; the close of the late document needs that.
    if (kind != PdfJobKind::open) return;
    held = true;
    // The wait ends by itself after 30 s, so a failed test does not block the engine's thread
    // forever.
    released.tryAcquire(1, 30'000);
  });
  auto opening = openPdfiumChartRenderer(file, timers);
  // The clock may move only once the open is inside the hook; otherwise the limit could pass
  // before the job had begun.
  test::pumpUntil([&] { return held.load(); });
  // One millisecond short of the limit the open must still be pending; the next one refuses it.
  timers.advance(kPdfOpenLimit - std::chrono::milliseconds(1));
  EXPECT_FALSE(opening.isReady());
  timers.advance(std::chrono::milliseconds(1));
  try {
    (void)test::runTask(std::move(opening));
    ADD_FAILURE() << "the held open was not refused";
  } catch (const PdfChartOpenException& e) {
    EXPECT_EQ(e.message(), "Couldn't open this PDF - it may be corrupted or password-protected.");
  }
  // The font info is already restored at the refusal, while the engine's own open is still held.
  EXPECT_EQ(restores.count, 1);

  // The held open now completes, but its caller has already been refused, so nobody else can close
  // the document and the opener must do it.
  released.release();
  test::pumpUntil([&] { return engine.counts().closed == closedBefore + 1; });
  // The hook refers to this test's locals and the engine outlives them, so it must be removed
  // before they go.
  engine.setJobHookForTest({});
  EXPECT_EQ(engine.counts().open, openBefore);
}

}  // namespace
}  // namespace qv
