// The print preview's page view: page widths, the reader kept on its page
// across a new geometry, the serial renders behind the 180 ms debounce, the
// fast-scroll labels, Ctrl + wheel zoom and the failure text.
#include "screens/print/print_preview_body.h"

#include "fakes/fake_keyboard_state.h"
#include "fakes/fake_print_service.h"
#include "fakes/fake_timers.h"
#include "screens/print/print_page_geometry.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/chart/chart_gesture_layer.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/fast_scroll_area.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QNativeGestureEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Takes the bytes by value so that the coroutine owns them.
QCoro::Task<QByteArray> pageBytesOf(QByteArray bytes) { co_return bytes; }

// The co_return after the throw is not reached, but it makes this a coroutine. Without it the
// error would leave the call itself instead of being stored in the task and thrown where that is
// awaited.
QCoro::Task<QByteArray> failingPageBytes(QString error) {
  throw StateError(error);
  co_return QByteArray();
}

// Gives the same number of pages for whatever format is asked.
PrintBytesSource pagesSource(int pages) {
  return [pages](PrintPageFormat) { return pageBytesOf(fakePrintBytes(pages)); };
}

class PrintPreviewBodyTest : public ::testing::Test {
 protected:
  // Destroys the body first and then drains events, so work it leaves behind can end while the
  // service and the timers still exist.
  void TearDown() override {
    window.reset();
    drainEvents();
  }

  // Can be called again in one test: the new window replaces the old one along with its body,
  // while `service` and `zooms` carry on. The zoom callback records values without feeding them
  // back, so the body's zoom changes through setZoom alone.
  PrintPreviewBody* show(int width, int pages, double zoom = 1.0, int height = 600) {
    window = std::make_unique<QWidget>();
    new ThemeScope(window.get(), buildAppTheme(AppThemeChoice::backstage));
    body = new PrintPreviewBody(
        service, printPageFormat(PrintPageFormat::letter()), pagesSource(pages), zoom,
        [this](double value) { zooms.push_back(value); }, window.get(), timers);
    body->resize(width, height);
    // The window is at least 100 wide, but the body has no layout and keeps the narrower width
    // that was asked for.
    window->resize(std::max(width, 100), height);
    window->show();
    drainEvents();
    return body;
  }
  // Fires the debounce and waits for the render to end, or to wait for a
  // held page.
  void render() {
    // The clock is fake, so the debounce elapses at once. The rendering itself needs the event
    // loop, hence the pump, which also stops at a held page because that render cannot end by
    // itself.
    timers.advance(kPrintRenderDebounce);
    drainEvents();
    pumpUntil(
        [this] { return body->pageView()->state() != SerialPreview::State::rendering || service.heldPages() > 0; });
    drainEvents();
  }
  QScrollBar* bar() const { return body->scrollArea()->verticalScrollBar(); }

  FakePrintService service;
  FakeTimers timers;
  std::unique_ptr<QWidget> window;
  PrintPreviewBody* body = nullptr;
  std::vector<double> zooms;
};

TEST_F(PrintPreviewBodyTest, PagesAreTheWindowLessTheRoomAroundThemTimesTheZoom) {
  struct Case {
    int window;
    double zoom;
    qreal page;
    int content;  // 0: as wide as the view, -1: not checked
  };
  // At 600 the page is 600 - 24 = 576, and half of that is 288. At 20 nothing is left, so the page
  // is held at 1 before the zoom is applied, giving 2 at zoom 2. The content of 1128 is the page
  // of 1104 plus the same 24.
  for (const Case& c : {Case{1000, 1.0, 736, 0}, Case{1000, 1.5, 1104, 1128}, Case{20, 1.0, 1, -1},
                        Case{20, 2.0, 2, -1}, Case{600, 0.5, 288, 0}}) {
    SCOPED_TRACE(std::to_string(c.window) + " at " + std::to_string(c.zoom));
    show(c.window, 2, c.zoom);
    render();
    EXPECT_EQ(body->pageWidth(), c.page);
    ASSERT_NE(body->geometry(), nullptr);
    EXPECT_EQ(body->geometry()->pageWidth(), c.page);
    if (c.content > 0) {
      EXPECT_EQ(body->pagesContent()->width(), c.content);
      EXPECT_GT(body->scrollArea()->horizontalScrollBar()->maximum(), 0) << "the pages scroll sideways";
    } else if (c.content == 0) {
      EXPECT_EQ(body->scrollArea()->horizontalScrollBar()->maximum(), 0);
    }
  }
}

TEST_F(PrintPreviewBodyTest, ZoomingKeepsTheReaderAtTheSameFractionOfTheSamePage) {
  show(1000, 5);
  render();
  const auto& before = body->geometry()->offsets();
  // The step from one page's top to the next, so it includes the gap between them. It is taken
  // before the zoom because `before` refers into the geometry that the zoom changes.
  const qreal span = before[3] - before[2];
  bar()->setValue(static_cast<int>(before[2] + 0.4 * span));
  // Read back from the bar, which holds whole pixels, instead of assuming exactly 0.4.
  const qreal fraction = (bar()->value() - before[2]) / span;

  body->setZoom(2.0);
  drainEvents();
  const auto fractionNow = [this] {
    const auto& offsets = body->geometry()->offsets();
    // Pages count from 0, so index 2 is the third page. The offsets are fetched anew on each call,
    // since the geometry differs after the zoom and may differ after the render.
    EXPECT_EQ(body->geometry()->pageAt(bar()->value()), 2) << "still page 3";
    return (bar()->value() - offsets[2]) / (offsets[3] - offsets[2]);
  };
  EXPECT_EQ(body->pageWidth(), 1472);
  // Checked before the debounce has fired, so the position must already be right while the old
  // images are stretched. The tolerance of 0.002 is about 4 pixels of a step near 1917.
  EXPECT_NEAR(fractionNow(), fraction, 0.002) << "with the old images scaled";
  render();
  EXPECT_EQ(service.rasters.size(), 2u) << "the new width renders again";
  EXPECT_NEAR(fractionNow(), fraction, 0.002) << "once the new images are in";
}

TEST_F(PrintPreviewBodyTest, RendersAreDebouncedAndSerial_AnOvertakenRenderIsDroppedWithItsFailure) {
  show(1000, 3);
  EXPECT_EQ(body->pageView()->state(), SerialPreview::State::waiting);
  render();
  ASSERT_EQ(service.rasters.size(), 1u);

  // Three steps within 180 ms: one render.
  for (const double zoom : {1.1, 1.2, 1.3}) {
    body->setZoom(zoom);
    // Three waits of 60 ms add up to the whole 180 ms, so a timer that was not restarted by each
    // step would have fired by the end of the loop.
    timers.advance(std::chrono::milliseconds(60));
    drainEvents();
  }
  EXPECT_EQ(service.rasters.size(), 1u);
  render();
  EXPECT_EQ(service.rasters.size(), 2u);

  // A step during a render gives exactly one more, and the overtaken
  // render's failure is never shown.
  service.holdPages = true;
  body->setZoom(1.4);
  // Returns while the raster is held, with the state still at rendering.
  render();
  ASSERT_EQ(service.rasters.size(), 3u);
  EXPECT_EQ(body->pageView()->state(), SerialPreview::State::rendering);
  body->setZoom(1.5);
  body->setZoom(1.6);
  // The debounce for the later steps runs out during the held render, and the new render has to
  // wait its turn.
  render();
  EXPECT_EQ(service.rasters.size(), 3u) << "nothing starts while one renders";
  // Set before the page is let go, so the overtaken render ends with an error that must be
  // swallowed.
  service.failure = u"stale failure"_s;
  service.releasePage();
  pumpUntil([this] { return body->pageView()->state() != SerialPreview::State::rendering; });
  EXPECT_TRUE(service.rasters[2]->cancelled);
  EXPECT_EQ(body->pageView()->shownFailure(), QString());
  service.failure.reset();
  service.holdPages = false;
  render();
  // Zooms 1.5 and 1.6 share a single render, which brings the count from 3 to 4.
  EXPECT_EQ(service.rasters.size(), 4u);
  EXPECT_EQ(body->pageView()->state(), SerialPreview::State::idle);
  EXPECT_EQ(body->pageView()->shown().size(), 3);
  EXPECT_EQ(service.rasters.back()->dpi, body->pageView()->resolution());
}

TEST_F(PrintPreviewBodyTest, TheFirstSetShowsAsItArrives_ALaterSetReplacesItOnlyWhole) {
  service.holdPages = true;
  show(1000, 3);
  render();
  service.releasePage();
  // Waits for one shown page, not for the end of the render, because the other two have yet to be
  // released.
  pumpUntil([this] { return body->pageView()->shown().size() == 1; });
  EXPECT_EQ(body->pageLabels(), QStringList{u"1"_s}) << "the first page before the others";
  for (int page = 0; page < 3; ++page) {
    service.releasePage();
    // Pumps between releases so that the next page can reach the hold.
    render();
  }
  ASSERT_EQ(body->pageView()->shown().size(), 3);
  EXPECT_EQ(body->pageView()->state(), SerialPreview::State::idle);

  body->setZoom(1.2);
  render();
  service.releasePage();
  render();
  service.releasePage();
  render();
  // Two of the three new pages have arrived, so the set is incomplete and must not be shown yet.
  EXPECT_EQ(service.rasters.back()->yielded, 2);
  EXPECT_EQ(body->pageView()->shown().size(), 3);
  EXPECT_EQ(body->pageView()->shown().front().size, QSize(85, 110)) << "the old set stays until the new one is whole";
  EXPECT_EQ(body->pageView()->resolution(), service.rasters.back()->dpi);
}

TEST_F(PrintPreviewBodyTest, ClosingDuringARenderCancelsTheRasterisation) {
  service.holdPages = true;
  show(1000, 3);
  render();
  ASSERT_EQ(service.rasters.size(), 1u);
  // A shared copy keeps the record readable after the body that started the raster is gone.
  std::shared_ptr<FakePrintService::Raster> raster = service.rasters[0];
  window.reset();
  drainEvents();
  EXPECT_TRUE(raster->cancelled);
  EXPECT_EQ(raster->yielded, 0);
}

TEST_F(PrintPreviewBodyTest, OnePageHasNoFastScrollArea_TwelvePagesAreLabelledOneToTwelve) {
  show(1000, 1);
  render();
  EXPECT_EQ(body->fastScrollArea(), nullptr);
  EXPECT_EQ(body->pageLabels(), QStringList{u"1"_s});

  show(1000, 12);
  render();
  ASSERT_NE(body->fastScrollArea(), nullptr);
  QStringList labels;
  for (int page = 1; page <= 12; ++page) labels << QString::number(page);
  EXPECT_EQ(body->pageLabels(), labels);
  // Compares addresses: the fast scroller must use the body's own geometry object, not an equal
  // copy.
  EXPECT_EQ(&body->fastScrollArea()->itemGeometry(), body->geometry());
  const PrintPageGeometry& geometry = *body->geometry();
  EXPECT_EQ(geometry.pageAt(0), 0);
  EXPECT_EQ(geometry.pageAt(geometry.offsets()[1]), 1) << "exactly at the top of page 2";
  // Just above the top of page 2 still counts as page 1, so the gap belongs to the page before it.
  EXPECT_EQ(geometry.pageAt(geometry.offsets()[1] - 0.01), 0);
  EXPECT_EQ(geometry.pageAt(1e9), 11);
  EXPECT_EQ(geometry.offsets()[0], 8);
  // The fake pages measure 85 by 110, so a page 736 wide is 952.47 high. With the gap of 12 the
  // step is 964.47, which puts the second page at 972.47 after the 8 on top.
  EXPECT_NEAR(geometry.offsets()[1] - geometry.offsets()[0], 736 / (85.0 / 110) + 12, 1e-9);
  writeTestImage(window->grab().toImage(), u"print_preview", u"body_twelve_pages");
}

TEST_F(PrintPreviewBodyTest, CtrlWheelZoomsAndNeverScrolls_PlainWheelScrolls) {
  FakeKeyboardState keys;
  const ScopedKeyboardState installed(keys);
  show(1000, 5);
  render();
  QWidget* viewport = body->scrollArea()->viewport();
  const auto wheel = [viewport](int dy, Qt::KeyboardModifiers modifiers) {
    const QPointF at(100, 100);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  };
  // The fake key state and the event's own modifiers are set alike, so the two sources agree.
  keys.held = Qt::ControlModifier;
  wheel(-120, Qt::ControlModifier);
  wheel(120, Qt::ControlModifier);
  wheel(0, Qt::ControlModifier);
  EXPECT_EQ(bar()->value(), 0);
  // The steps do not build up, as nothing feeds the zoom back: down gives 0.9 and up 1.1, both
  // from 1.0. A wheel event with no vertical delta counts as a step down.
  EXPECT_EQ(zooms, (std::vector<double>{0.9, 1.1, 0.9}));

  keys.held = Qt::NoModifier;
  wheel(-120, Qt::NoModifier);
  EXPECT_GT(bar()->value(), 0);
  EXPECT_EQ(zooms.size(), 3u);
}

TEST_F(PrintPreviewBodyTest, ATrackpadPinchZoomsFromTheCurrentZoomWithoutSteps) {
  show(1000, 2, 1.5);
  render();
  auto* layer = body->findChild<ChartGestureLayer*>();
  ASSERT_NE(layer, nullptr);
  const auto native = [layer](Qt::NativeGestureType type, qreal value) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(100, 100), QPointF(100, 100),
                              layer->mapToGlobal(QPointF(100, 100)), value, QPointF());
    QCoreApplication::sendEvent(layer, &event);
  };
  native(Qt::BeginNativeGesture, 0);
  // A native zoom value is a relative change, so 0.03 on a zoom of 1.5 gives 1.545.
  native(Qt::ZoomNativeGesture, 0.03);
  native(Qt::EndNativeGesture, 0);
  ASSERT_EQ(zooms.size(), 1u);
  EXPECT_NEAR(zooms[0], 1.5 * 1.03, 1e-9) << "continuous: the screen rounds";
  EXPECT_EQ(bar()->value(), 0);
}

TEST_F(PrintPreviewBodyTest, FailuresShowCentredInPlaceOfThePagesUntilTheNextGoodRender) {
  show(1000, 2);
  // The build fails here, before there is anything to rasterise. The error's text follows the
  // fixed first line.
  body->setSource([](PrintPageFormat) { return failingPageBytes(u"The asset assets/fonts/x.ttf is missing"_s); });
  render();
  EXPECT_EQ(body->pageView()->shownFailure(),
            u"Could not build the printable pages.\nThe asset assets/fonts/x.ttf is missing"_s);
  writeTestImage(window->grab().toImage(), u"print_preview", u"body_failure");
  body->setSource(pagesSource(2));
  render();
  EXPECT_EQ(body->pageView()->shownFailure(), QString());
  EXPECT_EQ(body->pageView()->shown().size(), 2);

  // Now the build succeeds and the rasteriser refuses. The flag starts nothing by itself, so the
  // source is set again to prompt a render.
  service.rasterizes = false;
  body->setSource(pagesSource(2));
  render();
  EXPECT_EQ(body->pageView()->shownFailure(),
            u"Could not build the printable pages.\nUnable to display the document"_s);
}

}  // namespace
