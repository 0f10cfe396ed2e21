// The Linux print service: printing through QPrinter into a PDF file with
// only the dialog step replaced, read back with QtPdf; and the preview
// showing a real chart rendered through the process's PDF engine.
#include "screens/print/print_service_qt.h"

#include "chordpro/chordpro_parser.h"
#include "fixtures/charts/chart_fixtures.h"
#include "pdf/pdf_engine.h"
#include "print/chart_sheet.h"
#include "print_preview_fixture.h"
#include "screens/print/print_preview_body.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_image.h"
#include "support/test_pdf.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QPageSize>
#include <QPdfDocument>
#include <QPrinter>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Wraps ready bytes as the task that printPdf() expects from its document callback. The bytes are
// taken by value, so the coroutine owns them for as long as it runs.
QCoro::Task<QByteArray> answerPdf(QByteArray pdf) { co_return pdf; }

// The preview's paper is letter but the dialog picks A4, so the document callback must be asked
// for A4. The output is a real file that is opened again to check page count and size.
TEST(QtPrintService, PrintsTheDocumentForThePaperChosenInTheDialogIntoAPdfFile) {
  // Declared first and so destroyed last, after the document that reads the file back has let go
  // of it.
  const TempDir folder;
  const QString output = folder.file(u"printed.pdf"_s);
  int dialogs = 0;
  // Sets up the printer as a user would in the dialog: output to a file and A4 paper. Returning
  // true means that the user accepted.
  QtPrintService service(std::make_shared<PdfEngine>(), [&dialogs, output](QPrinter& printer) -> QCoro::Task<bool> {
    ++dialogs;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output);
    printer.setPageSize(QPageSize(QPageSize::A4));
    co_return true;
  });
  std::vector<PrintPageFormat> asked;
  TestPdfPage a4Page = testPdfPageOfLines({u"Amazing grace"_s});
  // A4 in points: 210 mm × 72 / 25.4 is 595.2756, and 297 mm gives 841.8898.
  a4Page.width = 595.2756;
  a4Page.height = 841.8898;
  const QByteArray document = writeTestPdf({a4Page, a4Page, a4Page});
  // The callback notes the paper it is asked for and answers with the ready document. It refers to
  // asked by reference, which holds because runTask() ends before this function does.
  const bool printed = runTask(service.printPdf(u"Amazing Grace"_s, printPageFormat(PrintPageFormat::letter()),
                                                [&asked, document](PrintPageFormat chosen) {
                                                  asked.push_back(chosen);
                                                  return answerPdf(document);
                                                }),
                               std::chrono::seconds(60));
  EXPECT_TRUE(printed);
  EXPECT_EQ(dialogs, 1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NEAR(asked[0].width, 595.2756, 1e-3);
  EXPECT_NEAR(asked[0].height, 841.8898, 1e-3);

  QPdfDocument readBack;
  ASSERT_EQ(readBack.load(output), QPdfDocument::Error::None);
  EXPECT_EQ(readBack.pageCount(), 3);
  for (int page = 0; page < readBack.pageCount(); ++page) {
    // Compared with whole points and a tolerance of one, as the page size in the written file may
    // be rounded.
    EXPECT_NEAR(readBack.pagePointSize(page).width(), 595, 1.0);
    EXPECT_NEAR(readBack.pagePointSize(page).height(), 842, 1.0);
  }
}

// The dialog step answers false. printPdf() must pass that on as its result and must not call back
// for a document, so no build is wasted on a cancelled job.
TEST(QtPrintService, ACancelledDialogPrintsNothingAndAsksForNoDocument) {
  QtPrintService service(std::make_shared<PdfEngine>(), [](QPrinter&) -> QCoro::Task<bool> { co_return false; });
  int asked = 0;
  const bool printed = runTask(service.printPdf(u"job"_s, PrintPageFormat::letter(), [&asked](PrintPageFormat) {
    ++asked;
    return answerPdf(QByteArray());
  }));
  EXPECT_FALSE(printed);
  EXPECT_EQ(asked, 0);
}

TEST(QtPrintService, PageFormatsKeepTheExactPaperSizes) {
  for (const PrintPageFormat& format :
       {printPageFormat(PrintPageFormat::a4(), PrintMargins::narrow), printPageFormat(PrintPageFormat::letter())}) {
    // Goes to a page layout and back. The tolerance of 1e-6 rules out a conversion through whole
    // points, which would turn A4's width of 595.2756 into 595.
    const PrintPageFormat back = printPageFormatOf(pageLayoutOf(format));
    EXPECT_NEAR(back.width, format.width, 1e-6);
    EXPECT_NEAR(back.height, format.height, 1e-6);
    EXPECT_NEAR(back.marginLeft, format.marginLeft, 1e-6);
    EXPECT_NEAR(back.marginBottom, format.marginBottom, 1e-6);
  }
  // Points become pixels by dpi / 72: 612 × 96 / 72 is 816, and 792 × 96 / 72 is 1056.
  EXPECT_EQ(rasterPixelsOf(QSizeF(612, 792), 96), QSize(816, 1056));
  // A tenth of a pixel is raised to one, so the raster size does not drop to zero.
  EXPECT_EQ(rasterPixelsOf(QSizeF(0.1, 0.1), 72), QSize(1, 1));
}

// A two-page chart through the real rasteriser, as the preview shows it.
using RealPreview = PrintPreviewTest;

TEST_F(RealPreview, ImagesOfATwoPageChartAtZoomOneAndTwoDarkAndLight) {
  QtPrintService qtService(std::make_shared<PdfEngine>());
  // Puts the service with the real engine over screens[0], where the previews of this test look
  // for their services.
  new PrintServiceScope(
      screens[0], PrintPreviewServices{
                      .print = &qtService, .menu = &menu(), .tour = &FirstRunCoachTour::instance(), .timers = &timers});
  ChartSheetChart chart;
  // The chart is cut to 3000 characters, which must still fill at least two pages for the check
  // further down.
  chart.chart = parseChordPro(fixtures::chordOverLyricsAtLimit().left(3000));
  chart.title = u"Amazing Grace"_s;
  chart.artist = u"Traditional"_s;
  PrintPreviewRequest request = chartRequest();
  // Takes the chart by value, so the builder can run again for each screen that is opened with
  // this request.
  request.build = [chart](PrintPageFormat format) {
    PrintChartOptions options;
    options.format = format;
    return buildChartSheet(chart, options);
  };
  // Drops the fixture's recording rebuilder, which would answer with a fake document. The pages
  // now come from build alone.
  request.rebuild = nullptr;
  for (const PrintLook& look : printLooks()) {
    useLook(look);
    window->resize(1000, 800);
    PrintPreviewScreen* screen = open(request);
    ASSERT_NE(screen, nullptr);
    for (const double zoom : {1.0, 2.0}) {
      screen->setZoom(zoom);
      // Runs the debounce on the fake timers. The rasteriser itself works in real time, so the
      // loop below waits up to 30 seconds for it.
      render();
      pumpUntil(
          [screen] {
            // Being idle is not enough, as a view with no pages yet can be idle too. Pages must be
            // present and the visible ones decoded, or the image would show blank sheets.
            const SerialPreview* view = screen->body()->pageView();
            return view->state() == SerialPreview::State::idle && !view->shown().isEmpty() &&
                   screen->body()->visiblePagesDecoded();
          },
          std::chrono::seconds(30));
      EXPECT_EQ(screen->body()->pageView()->shownFailure(), QString());
      EXPECT_GE(screen->body()->pageView()->shown().size(), 2);
      // The page image has one pixel for each device pixel of the page's width, so at zoom 2 the
      // page must be rendered anew, not stretched.
      EXPECT_EQ(screen->body()->pageView()->shown().front().size.width(),
                qRound(screen->body()->pageWidth() * screen->devicePixelRatioF()));
      writeTestImage(window->grab().toImage(), u"print_preview",
                     u"chart_zoom"_s + QString::number(zoom) + u"_"_s + look.name);
    }
    navigator->pop();
    drainEvents();
  }
}

}  // namespace
