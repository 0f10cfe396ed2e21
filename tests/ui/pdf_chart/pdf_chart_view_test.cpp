/*
 * Exercises the PDF chart view against real PDF files, with its renderer wrapped to count requests
 * and disposals. The fixture swaps the process-wide opener for one that wraps the PDFium renderer,
 * and show() builds a view and waits for the opening to end. Two clocks are at work: the zoom
 * delay runs on fake timers and moves only through advance(), while page renders finish
 * asynchronously and are waited for by settle(). A test that changes the zoom and wants sharp
 * pages therefore advances the timers first and settles afterwards.
 */
#include "ui/pdf_chart/pdf_chart_view.h"
#include "fakes/fake_keyboard_state.h"
#include "fakes/fake_timers.h"
#include "keyboard/early_key_handlers.h"
#include "keyboard/keyboard_state.h"
#include "pdf/pdf_chart_opener.h"
#include "pdf/pdf_page_cache.h"
#include "pdf/pdf_zoom_controller.h"
#include "settings/in_memory_settings_repository.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_image.h"
#include "support/test_pdf.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QApplication>
#include <QKeyEvent>
#include <QPromise>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace qv {
namespace {

using namespace std::chrono_literals;
using detail::PdfSlotFiltering;

// A chart of `pages` Letter pages, each saying its number.
QByteArray pdfChartOfPages(int pages) {
  QList<test::TestPdfPage> list;
  for (int page = 0; page < pages; ++page) {
    list << test::testPdfPageOfLines({QStringLiteral("Page %1").arg(page + 1), QStringLiteral("[G]Amazing [C]grace"),
                                      QStringLiteral("How [D]sweet the [G]sound")},
                                     test::TestPdfFont::helvetica, 36, 48);
  }
  return test::writeTestPdf(list);
}

// The renderer the opener gave, with its requests counted.
class CountingRenderer final : public PdfChartRenderer {
 public:
  explicit CountingRenderer(std::shared_ptr<PdfChartRenderer> inner) : inner_(std::move(inner)) {}
  int pageCount() const override { return inner_->pageCount(); }
  double aspectRatio(int page) const override { return inner_->aspectRatio(page); }
  QCoro::Task<QImage> renderPage(int page, int pixelWidth) override {
    // Noted when asked for, not when finished, so renders still under way count too.
    requested << page;
    return inner_->renderPage(page, pixelWidth);
  }
  QFuture<void> dispose() override {
    // Counts the call itself, whether or not the inner renderer has finished releasing.
    ++disposals;
    return inner_->dispose();
  }
  QList<int> requested;
  int disposals = 0;

 private:
  std::shared_ptr<PdfChartRenderer> inner_;
};

// Holds one view at a time in a themed window. The view uses the zoom controller and the timers,
// so TearDown() deletes it while both are still alive. A test that deletes the view itself must
// reset the pointer or call show() again, or TearDown() would delete it twice.
class PdfChartViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installEarlyKeyDispatcher();
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    file = dir.write(QStringLiteral("chart.pdf"), pdfChartOfPages(40));
    // The opener is a process-wide slot, so each SetUp() installs its own. opens goes up before
    // the file is touched and so counts attempts, while last is set only once an opening has
    // succeeded.
    pdfChartRendererOpener() = [this](QString path) -> QCoro::Task<std::shared_ptr<PdfChartRenderer>> {
      ++opens;
      auto opening = openPdfiumChartRenderer(std::move(path));
      auto renderer = std::make_shared<CountingRenderer>(co_await opening);
      last = renderer;
      co_return renderer;
    };
  }
  void TearDown() override {
    delete view;
    test::drainEvents();
  }

  // Overwrites view without deleting the old one, so a test that shows a second view deletes the
  // first beforehand. The wait ends on a failed opening as well, which lets the message tests use
  // it. The fake timers do not move here.
  PdfChartView& show(QSize size, QMarginsF padding = PdfChartView::chartViewPadding(),
                     std::optional<QColor> background = std::nullopt, std::optional<PdfChartRef> ref = std::nullopt) {
    view = new PdfChartView(PdfChartViewInputs{.file = file, .storedRef = ref, .zoom = &zoom}, padding, background,
                            nullptr, timers);
    window.layout()->addWidget(view);
    window.resize(size);
    window.show();
    test::pumpUntil([&] { return !view->isOpening(); });
    test::drainEvents();
    return *view;
  }
  // Until the pages built are exact and painted.
  void settle() {
    // The list of built pages is read afresh on each pass, since it can change while events run.
    // With no pages built the condition holds at once.
    test::pumpUntil([&] {
      for (int page : view->builtPages()) {
        if (!view->pageCache()->isExact(page)) return false;
      }
      return true;
    });
    test::drainEvents();
    (void)view->grab();
  }
  QImage picture() { return view->grab().toImage(); }

  test::TempDir dir;
  QString file;
  InMemorySettingsRepository settings;
  test::FakeTimers timers;
  // Takes settings and timers in its constructor, so both must be declared above it: members are
  // built in declaration order.
  PdfZoomController zoom{settings, timers};
  QWidget window;
  PdfChartView* view = nullptr;
  int opens = 0;
  std::shared_ptr<CountingRenderer> last;
};

TEST_F(PdfChartViewTest, ZoomingIn_WidensTheColumn_AndHoldsTheTopPageAndTheMiddle) {
  PdfChartView& v = show(QSize(600, 800));
  settle();
  QScrollBar* across = v.scrollArea()->horizontalScrollBar();
  QScrollBar* down = v.scrollArea()->verticalScrollBar();
  // The column's width at scale 1.0. The same number comes back below as the sideways scroll range
  // at 2.0, because doubling the column adds exactly one more of it.
  const qreal available = v.scrollArea()->viewport()->width() - 32 - 16;
  EXPECT_DOUBLE_EQ(v.pageWidth(), available);
  EXPECT_EQ(across->maximum(), 0);  // nothing to scroll across at 1.0
  EXPECT_EQ(v.renderWidth(), std::lround(available * v.devicePixelRatioF()));
  test::writeTestImage(picture(), u"pdf_chart", u"pages_at_1");

  down->setValue(static_cast<int>(v.pageTop(5)));
  // The layout follows the new scale at once, while the settled scale stays at 1.0 until the delay
  // has run out on the fake timers.
  zoom.setScale(2.0);
  EXPECT_DOUBLE_EQ(v.displayedScale(), 2.0);
  EXPECT_DOUBLE_EQ(v.settledScale(), 1.0);
  // The box spans W_max + A, of which the viewport shows W_max.
  EXPECT_EQ(across->maximum(), std::lround(available));
  // The middle of the view stays in the middle. In a viewport 600 wide the middle is at 300; at
  // twice the scale that point lies at 600, and taking off half the viewport leaves a scroll value
  // of 300.
  EXPECT_EQ(across->value(), v.scrollArea()->viewport()->width() / 2);
  EXPECT_GE(down->value(), v.pageTop(5));
  EXPECT_LT(down->value(), v.pageTop(6));
  // The two checks above only keep the position somewhere within page index 5. This one also keeps
  // it near the page's top, within the five gaps that lie above the page plus 16 pixels.
  EXPECT_NEAR(down->value(), v.pageTop(5), 5 * PdfChartView::kPageGap + 16);

  // First the delay, which sets the new render width, then the wait for the renders at that width.
  // The other way round, settle() would accept the old pictures.
  timers.advance(PdfChartView::kSettleDelay);
  settle();
  test::writeTestImage(picture(), u"pdf_chart", u"pages_at_2_scrolled_across");
}

TEST_F(PdfChartViewTest, AZoomBurst_RendersAgainOnce_180msAfterTheLastStep) {
  PdfChartView& v = show(QSize(600, 800));
  settle();
  const int before = v.pageCache()->pixelWidth();
  int widthChanges = 0;
  int width = before;
  // Four steps of 0.25 take the scale from 1.0 to 2.0. Each pause of 100 ms is shorter than the
  // 180 ms delay, so every step must start the delay again; one that ran on from the first step
  // would fire during the second pause.
  for (int step = 0; step < 4; ++step) {
    zoom.zoomBy(0.25);
    timers.advance(100ms);
    if (v.pageCache()->pixelWidth() != width) ++widthChanges, width = v.pageCache()->pixelWidth();
  }
  EXPECT_EQ(widthChanges, 0);
  // Stale pages while the zoom settles, drawn scaled and smoothed.
  (void)v.grab();
  EXPECT_EQ(v.slotFiltering(0), PdfSlotFiltering::smooth);
  test::writeTestImage(picture(), u"pdf_chart", u"stale_pages_while_zooming");
  // The loop already let 100 ms pass after the last step. Another 79 makes 179, still too early,
  // and the final 1 ms reaches 180.
  timers.advance(79ms);
  EXPECT_EQ(v.pageCache()->pixelWidth(), before);
  timers.advance(1ms);
  EXPECT_NE(v.pageCache()->pixelWidth(), before);
  EXPECT_DOUBLE_EQ(v.settledScale(), 2.0);
}

TEST_F(PdfChartViewTest, CtrlStopsBothBars_AndTheWheelWithCtrlZoomsByAQuarter) {
  PdfChartView& v = show(QSize(600, 800));
  settle();
  zoom.setScale(2.0);
  QScrollBar* across = v.scrollArea()->horizontalScrollBar();
  QScrollBar* down = v.scrollArea()->verticalScrollBar();

  test::FakeKeyboardState keys;
  // The held state and the key event are changed together, here and at the release below, so the
  // view sees Ctrl the same way from either source.
  keys.held = Qt::ControlModifier;
  const ScopedKeyboardState scoped(keys);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  QApplication::sendEvent(v.scrollArea()->viewport(), &press);
  EXPECT_TRUE(v.ctrlHeld());
  QWidget* target = v.scrollArea()->viewport();
  const QPointF at(100, 100);
  const auto wheel = [&](int dy, Qt::KeyboardModifiers modifiers) {
    // An angle delta of 120 is one notch of an ordinary wheel. The pixel delta stays empty, as
    // with a mouse that reports notches only.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(target, &event);
  };
  wheel(120, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(zoom.scale(), 2.25);
  wheel(-120, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(zoom.scale(), 2.0);
  const int acrossBefore = across->value();
  const int downBefore = down->value();
  // This event carries no modifier although Ctrl is still held, so the bars must stay still
  // because of the held key and not because of what the event says.
  QWheelEvent sideways(QPointF(100, 100), target->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(-120, 0),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &sideways);
  EXPECT_EQ(across->value(), acrossBefore);
  EXPECT_EQ(down->value(), downBefore);

  keys.held = Qt::NoModifier;
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(v.scrollArea()->viewport(), &release);
  EXPECT_FALSE(v.ctrlHeld());
  const double scale = zoom.scale();
  // A negative delta scrolls down, so the bar's value rises. With Ctrl released the same wheel
  // leaves the scale alone.
  wheel(-120, Qt::NoModifier);
  EXPECT_GT(down->value(), downBefore);
  EXPECT_DOUBLE_EQ(zoom.scale(), scale);
}

TEST_F(PdfChartViewTest, PixelRatioThree_InAWideWindow_RendersAt2400AtMost_AndFiltersByTheMatch) {
  PdfChartView& v = show(QSize(1800, 900));
  v.setDevicePixelRatioForTesting(3.0);
  // At ratio 3 a column in a window this wide needs more device pixels than the limit of 2400. The
  // picture is then narrower than the area it fills, so it is no exact match and is drawn
  // smoothed.
  EXPECT_EQ(v.renderWidth(), 2400);
  EXPECT_FALSE(v.exactMatch());
  settle();
  EXPECT_EQ(v.pageCache()->peek(0).width(), 2400);
  EXPECT_EQ(v.slotFiltering(0), PdfSlotFiltering::smooth);

  // At ratio 1 the column needs fewer than 1800 pixels, which is under the limit, so picture and
  // area match pixel for pixel and no filter is used.
  v.setDevicePixelRatioForTesting(1.0);
  EXPECT_TRUE(v.exactMatch());
  settle();
  EXPECT_EQ(v.slotFiltering(0), PdfSlotFiltering::none);
}

TEST_F(PdfChartViewTest, OnlyThePagesInSightAndOneViewportAhead_AreRequested) {
  PdfChartView& v = show(QSize(600, 800));
  settle();
  const qreal viewport = v.scrollArea()->viewport()->height();
  QList<int> expected;
  // The view is scrolled to the top, so the pages in sight plus one viewport ahead are those whose
  // top lies above twice the viewport's height.
  for (int page = 0; page < 40 && v.pageTop(page) < 2 * viewport; ++page) expected << page;
  EXPECT_EQ(v.builtPages(), expected);
  QList<int> requested = last->requested;
  // The order of requests is left open, but sorting keeps duplicates, so a page asked for twice
  // would still fail the comparison.
  std::sort(requested.begin(), requested.end());
  EXPECT_EQ(requested, expected);
  // The expected list comes from the view's own layout. This bound keeps the test meaningful if
  // that layout were to put far too many of the 40 pages near the top.
  EXPECT_LT(expected.size(), 6);
}

TEST_F(PdfChartViewTest, TheSamePathAndRef_DoesNotReopen_AnotherSizeOrTimeDoes) {
  const PdfChartRef ref{.fileName = QStringLiteral("chart.pdf"),
                        .byteSize = 100,
                        .updatedAt = QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC)};
  PdfChartView& v = show(QSize(600, 800), PdfChartView::chartViewPadding(), std::nullopt, ref);
  EXPECT_EQ(opens, 1);
  v.setChart(PdfChartViewInputs{.file = file, .storedRef = ref, .zoom = &zoom});
  EXPECT_EQ(opens, 1);
  PdfChartRef bigger = ref;
  bigger.byteSize = 101;
  v.setChart(PdfChartViewInputs{.file = file, .storedRef = bigger, .zoom = &zoom});
  test::pumpUntil([&] { return !v.isOpening(); });
  EXPECT_EQ(opens, 2);
  // Copied from bigger and not from ref, so that only the time differs from the chart now shown
  // and the third opening can have no other cause.
  PdfChartRef later = bigger;
  later.updatedAt = later.updatedAt.addSecs(1);
  v.setChart(PdfChartViewInputs{.file = file, .storedRef = later, .zoom = &zoom});
  test::pumpUntil([&] { return !v.isOpening(); });
  EXPECT_EQ(opens, 3);
}

TEST_F(PdfChartViewTest, Messages_ForAMissingFile_ACorruptedOne_AndAnyOtherFailure) {
  const struct {
    const char* name;
    QString file;
  } cases[] = {
      {"missing_file_message", dir.file(QStringLiteral("gone.pdf"))},
      {"corrupted_file_message", dir.write(QStringLiteral("noise.pdf"), "no PDF in here")},
  };
  // These files need no counting, so the plain opener is used and last stays null.
  pdfChartRendererOpener() = [](QString path) { return openPdfiumChartRenderer(std::move(path)); };
  for (const auto& c : cases) {
    file = c.file;
    PdfChartView& v = show(QSize(600, 500));
    ASSERT_TRUE(v.errorMessage().has_value()) << c.name;
    test::writeTestImage(picture(), u"pdf_chart", QString::fromLatin1(c.name));
    delete view;
    view = nullptr;
  }
  file = dir.file(QStringLiteral("gone.pdf"));
  EXPECT_EQ(show(QSize(600, 500)).errorMessage(), "This song's PDF chart file is missing from this device.");
  delete view;
  // Only names the file; the loop above has already written it.
  file = dir.file(QStringLiteral("noise.pdf"));
  EXPECT_EQ(show(QSize(600, 500)).errorMessage(),
            "Couldn't open this PDF - it may be corrupted or password-protected.");
  delete view;
  pdfChartRendererOpener() = [](QString) -> QCoro::Task<std::shared_ptr<PdfChartRenderer>> {
    throw std::runtime_error("the disk went away");
    // Never reached, but it makes the lambda a coroutine. The exception is then kept in the task
    // and thrown where the view awaits it, not out of the call to the opener.
    co_return std::shared_ptr<PdfChartRenderer>();
  };
  EXPECT_EQ(show(QSize(600, 500)).errorMessage(), "Couldn't open this PDF chart.");
}

TEST_F(PdfChartViewTest, ARendererThatOpensAfterTheViewClosed_IsDisposed) {
  QPromise<void> answer;
  answer.start();
  std::shared_ptr<CountingRenderer> late;
  pdfChartRendererOpener() = [&](QString path) -> QCoro::Task<std::shared_ptr<PdfChartRenderer>> {
    auto opening = openPdfiumChartRenderer(std::move(path));
    auto renderer = std::make_shared<CountingRenderer>(co_await opening);
    // Holds back a renderer that is already open until the test finishes the promise, so the view
    // can be deleted in between.
    QFuture<void> released = answer.future();
    co_await released;
    late = renderer;
    co_return renderer;
  };
  // Built by hand because show() waits for the opening to end, which cannot happen before the
  // promise is finished.
  view = new PdfChartView(PdfChartViewInputs{.file = file, .storedRef = std::nullopt, .zoom = &zoom},
                          PdfChartView::chartViewPadding(), std::nullopt, nullptr, timers);
  window.layout()->addWidget(view);
  window.resize(600, 500);
  window.show();
  test::drainEvents();
  EXPECT_TRUE(view->isOpening());
  test::writeTestImage(view->grab().toImage(), u"pdf_chart", u"opening");
  delete view;
  view = nullptr;
  // Finished only after the view is gone, so the renderer arrives with nobody to show it. The wait
  // below also lets the opener's coroutine run on while the locals it refers to still exist.
  answer.finish();
  test::pumpUntil([&] { return late && late->disposals == 1; });
}

TEST_F(PdfChartViewTest, TheStagePadding_AndPaperBackground) {
  const QColor paper(0xF4, 0xEC, 0xD8);
  PdfChartView& v = show(QSize(700, 600), PdfChartView::stageViewPadding(), paper);
  settle();
  EXPECT_DOUBLE_EQ(v.pageTop(0), 8);
  EXPECT_DOUBLE_EQ(v.pageWidth(), v.scrollArea()->viewport()->width() - 40 - 16);
  const QImage image = picture();
  // The column is 56 pixels narrower than the viewport, so a point 2 pixels from the left edge
  // lies in the padding and shows the background, not a page.
  EXPECT_EQ(image.pixelColor(2, image.height() / 2), paper);
  test::writeTestImage(image, u"pdf_chart", u"stage_paper_background");
}

TEST_F(PdfChartViewTest, AWindowNarrowerThanThePadding_LaysOutNoPages) {
  // Side paddings of 300 each use up the whole width of 600, which leaves nothing for a page. The
  // file is still opened, so last is set and can show that no render was asked for.
  PdfChartView& v = show(QSize(600, 400), QMarginsF(300, 16, 300, 16));
  EXPECT_EQ(v.renderWidth(), 0);
  EXPECT_TRUE(v.builtPages().isEmpty());
  EXPECT_TRUE(last->requested.isEmpty());
}

}  // namespace
}  // namespace qv
