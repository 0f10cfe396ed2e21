// The print preview screen: what each kind of document offers, the options
// and their persistence, text size, zoom, saving, printing and failures.
#include "fakes/fake_keyboard_state.h"
#include "print_preview_fixture.h"
#include "screens/print/print_bar.h"
#include "screens/print/print_preview_body.h"
#include "screens/print/print_preview_options.h"
#include "settings/in_memory_settings_repository.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLabel>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Keeps the order of commands(), so a test that compares the result checks the order of the
// commands as well as which ones the screen offers.
QStringList commandIds(PrintPreviewScreen& screen) {
  QStringList ids;
  for (const Command& command : screen.commands()) ids << command.id;
  return ids;
}

// A file that cannot be opened gives an empty array, the same as an empty file. The text saving
// test relies on this: after it removes the file, an empty result means that nothing was written.
QByteArray savedBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

using PrintScreen = PrintPreviewTest;

TEST_F(PrintScreen, AnImportedPdfIsLetterWithStandardMarginsAndSavesAtOnce) {
  // Set before open(), because the first build runs while the preview opens and takes its pages
  // from here.
  builds->answer = fakePrintDocument(3);
  PrintPreviewScreen* screen = open(pdfRequest());
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(builds->calls.size(), 1u);
  EXPECT_EQ(builds->calls[0].format, printPageFormat(PrintPageFormat::letter(), PrintMargins::standard));
  EXPECT_FALSE(builds->calls[0].options) << "the plain builder";
  // The margin is in points: 28.8 / 72 is 0.4 inch.
  EXPECT_EQ(screen->format().marginLeft, 28.8);
  // The ids for paper and margins are absent, as an imported PDF cannot reflow onto another page.
  EXPECT_EQ(commandIds(*screen), (QStringList{u"print.zoomIn"_s, u"print.zoomOut"_s, u"print.zoomReset"_s,
                                              u"print.pdf"_s, u"print.send"_s}));
  EXPECT_EQ(screen->bar()->keptSlots(), (std::set<PrintBarSlot>{PrintBarSlot::save, PrintBarSlot::pages}));
  // Calls the setter directly, without any control in the bar. The generation staying at 0 shows
  // that the screen itself ignores the option, rather than the bar merely hiding it.
  screen->setPaper(PrintPaper::a4);
  EXPECT_EQ(screen->generation(), 0) << "no page options";

  // save() is given the bar's own save button. drainEvents() then lets the dialog and the write
  // finish before the results are read.
  screen->save(screen->bar()->findChild<QWidget*>(u"print-save"_s));
  drainEvents();
  EXPECT_EQ(files.opened(), 1) << "no menu first";
  EXPECT_EQ(files.lastTitle(), u"Save as PDF"_s);
  EXPECT_EQ(files.lastSuggestedName(), u"Scanned chart.pdf"_s);
  // The same page count as in the answer above, so the file must hold the previewed document's
  // bytes.
  EXPECT_EQ(savedBytes(files.savePath), fakePrintBytes(3));
}

TEST_F(PrintScreen, AStageSheetOffersPaperAndMarginsOnly) {
  builds->answer = fakePrintDocument(2);
  PrintPreviewScreen* screen = open(stageRequest());
  EXPECT_EQ(commandIds(*screen), (QStringList{u"print.zoomIn"_s, u"print.zoomOut"_s, u"print.zoomReset"_s,
                                              u"print.paper"_s, u"print.margins"_s, u"print.pdf"_s, u"print.send"_s}));
  // The kept slots are read at a width of 1200, after drainEvents() has delivered the resize to
  // the bar.
  window->resize(1200, 700);
  drainEvents();
  EXPECT_EQ(screen->bar()->keptSlots(), (std::set<PrintBarSlot>{PrintBarSlot::paper, PrintBarSlot::pageLayout,
                                                                PrintBarSlot::save, PrintBarSlot::pages}));
  auto* save = screen->bar()->findChild<QWidget*>(u"print-save"_s);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->accessibleName(), u"Save as PDF"_s);
  EXPECT_EQ(screen->bar()->findChild<QLabel*>(u"print-pages"_s)->text(), u"2 pages"_s);
  // Looks the controls up by object name and expects null, so they must not exist at all; a hidden
  // control would still be found.
  EXPECT_EQ(screen->bar()->findChild<QWidget*>(u"print.Columns"_s), nullptr);
  EXPECT_EQ(screen->bar()->findChild<QWidget*>(u"print.Line spacing"_s), nullptr);
  // The build call is recorded before setMargins() returns, since no events are drained before the
  // check. Narrow margins are 18 points, a quarter of an inch.
  screen->setMargins(PrintMargins::narrow);
  EXPECT_EQ(builds->calls.back().format.marginTop, 18);
  screen->setColumns(PrintColumns::two);
  screen->toggleChords();
  // The two builds are the one from opening and the one for the narrow margins.
  EXPECT_EQ(builds->calls.size(), 2u) << "columns and chords do not apply";
}

// Walks through three lives of the options: unchanged values on a fresh screen, changed values
// that a second screen reads back through the same repository, and values on a screen without a
// repository, which end with that screen.
TEST_F(PrintScreen, OptionsPersistOnlyWithARepository_TheCurrentValueNeitherStoresNorRebuilds) {
  auto settings = std::make_shared<InMemorySettingsRepository>();
  PrintPreviewRequest request = chartRequest();
  request.settings = settings;
  PrintPreviewScreen* screen = open(request);
  EXPECT_EQ(screen->paper(), PrintPaper::letter) << "the region's paper";
  // Letter and one column are already in force here. Events are drained before the checks, so a
  // store or rebuild that was merely queued would still be noticed.
  screen->setPaper(PrintPaper::letter);
  screen->setColumns(PrintColumns::one);
  drainEvents();
  EXPECT_EQ(screen->generation(), 0);
  EXPECT_EQ(builds->calls.size(), 1u);
  EXPECT_TRUE(settings->values().isEmpty());

  // Each of these differs from the value in force, so each is stored under its own key. The last
  // recorded build carries all four together: A4 with narrow margins in the format, columns and
  // line spacing in the rebuild options.
  screen->setPaper(PrintPaper::a4);
  screen->setMargins(PrintMargins::narrow);
  screen->setColumns(PrintColumns::auto_);
  screen->setLineSpacing(PrintLineSpacing::relaxed);
  drainEvents();
  EXPECT_EQ(runTask(settings->get(u"print_paper"_s)), u"a4"_s);
  EXPECT_EQ(runTask(settings->get(u"print_margins"_s)), u"narrow"_s);
  EXPECT_EQ(runTask(settings->get(u"print_columns"_s)), u"auto"_s);
  EXPECT_EQ(runTask(settings->get(u"print_line_spacing"_s)), u"relaxed"_s);
  // Automatic columns reach the builder as 0, not as a column count.
  EXPECT_EQ(builds->calls.back().options->columns, 0);
  EXPECT_EQ(builds->calls.back().options->lineSpacing, PrintLineSpacing::relaxed);
  EXPECT_EQ(builds->calls.back().format, printPageFormat(PrintPageFormat::a4(), PrintMargins::narrow));

  // The first screen is gone before the next one opens, so A4 and automatic columns can come only
  // from the repository that both requests share.
  navigator->pop();
  drainEvents();
  PrintPreviewScreen* next = open(request);
  EXPECT_EQ(next->paper(), PrintPaper::a4);
  EXPECT_EQ(next->columns(), PrintColumns::auto_);

  navigator->pop();
  drainEvents();
  PrintPreviewScreen* unstored = open(chartRequest());
  unstored->setPaper(PrintPaper::a4);
  EXPECT_EQ(unstored->paper(), PrintPaper::a4) << "held for this screen";
  navigator->pop();
  drainEvents();
  // With no repository to read, the paper comes from the fixture's region again: US gives letter,
  // although the previous screen was set to A4.
  EXPECT_EQ(open(chartRequest())->paper(), PrintPaper::letter);
}

TEST_F(PrintScreen, TextSizeStepsFromTheChosenSizeElseFromTheLastDocument) {
  // Holds the first build, so that the screen is open while no document has reported its text
  // sizes yet.
  builds->hold = true;
  PrintPreviewScreen* screen = open(chartRequest());
  screen->changeSize(1);
  EXPECT_EQ(screen->bodySize(), std::nullopt) << "before the first build finished";
  // Sizes of 9 to 19.5 are reported. A step up starts from the largest: 19.5 + 1 is 20.5, which
  // the upper limit brings down to 20.
  builds->answer = fakePrintDocument(1, u"x"_s, 9, 19.5);
  builds->release();
  drainEvents();
  screen->changeSize(1);
  EXPECT_EQ(screen->bodySize(), 20) << "the largest size + 1, at most 20";
  // Builds requested from here on finish without release().
  builds->hold = false;
  drainEvents();

  screen->resetSize();
  EXPECT_EQ(screen->bodySize(), std::nullopt);
  // Counted after the first reset, which had a chosen size to drop. The second reset finds none,
  // so the count must not move.
  const size_t before = builds->calls.size();
  screen->resetSize();
  EXPECT_EQ(builds->calls.size(), before) << "auto-fit with no chosen size does nothing";

  // Lets the rebuild without a chosen size finish, so that the next step has a document to start
  // from.
  drainEvents();
  // A step down starts from the smallest size, 9, and stops at the lower limit, also 9. Going from
  // no chosen size to 9 is still a change, hence one more build.
  screen->changeSize(-1);
  EXPECT_EQ(screen->bodySize(), 9) << "the smallest size 9 is chosen";
  EXPECT_EQ(builds->calls.size(), before + 1);
  EXPECT_EQ(builds->calls.back().options->bodySize, 9);
  drainEvents();
  // Now 9 is the chosen size and the limit holds it there. Nothing changes, so nothing is built.
  screen->changeSize(-1);
  EXPECT_EQ(screen->bodySize(), 9);
  EXPECT_EQ(builds->calls.size(), before + 1) << "9 stays without a rebuild";
}

TEST_F(PrintScreen, ZoomRoundsToTenthsWithinHalfAndThree_AndNeverRebuilds) {
  PrintPreviewScreen* screen = open(chartRequest());
  // A zoom that is asked for and the one that must result.
  struct Case {
    double asked;
    double zoom;
  };
  // Rounding comes first and the limits after it: 0.44 becomes 0.4 and is raised to 0.5, while 4
  // is lowered to 3.0. 1.05 lies halfway and goes up to 1.1.
  for (const Case& c :
       {Case{0.44, 0.5}, Case{1.05, 1.1}, Case{2.96, 3.0}, Case{4, 3.0}, Case{0.1, 0.5}, Case{1.0, 1.0}}) {
    SCOPED_TRACE(c.asked);
    // EXPECT_EQ compares doubles exactly, so the rounding has to give the very value that a
    // literal such as 1.1 has, with no leftover error. The screen and its body must then agree
    // with it.
    EXPECT_EQ(roundPrintZoom(c.asked), c.zoom);
    screen->setZoom(c.asked);
    EXPECT_EQ(screen->zoom(), c.zoom);
    EXPECT_EQ(screen->body()->zoom(), c.zoom);
  }
  screen->setZoom(3.0);
  // One step above the largest zoom is cut back to 3.0.
  screen->setZoom(screen->zoom() + kPrintZoomStep);
  EXPECT_EQ(screen->zoom(), 3.0);
  // The one build is from opening: zooming changes how pages are shown, not the document.
  EXPECT_EQ(builds->calls.size(), 1u);
  EXPECT_EQ(screen->generation(), 0);
}

// Prints twice from one preview. The first job can reuse the previewed bytes because the dialog's
// paper matches; the second needs a document laid out for A4, built with the preview's margins and
// options.
TEST_F(PrintScreen, PrintingOnTheSamePaperPrintsThePreviewedBytes_AnotherPaperBuildsOnceMore) {
  PrintPreviewRequest request = chartRequest();
  PrintPreviewScreen* screen = open(request);
  // Moves margins and text size off their defaults, so that the checks below can tell whether
  // printing carries them along.
  screen->setMargins(PrintMargins::narrow);
  screen->changeSize(1);
  drainEvents();
  const size_t built = builds->calls.size();
  // A copy, not a reference: the later print adds to calls, which can move its elements.
  const PrintRebuildOptions options = *builds->calls.back().options;

  // The dialog answers with standard margins while the preview has narrow ones. The job below is
  // letter with narrow margins, so the dialog decides the paper and the preview keeps the margins.
  service.chosenPaper = printPageFormat(PrintPageFormat::letter(), PrintMargins::standard);
  runTask(screen->print());
  ASSERT_EQ(service.jobs.size(), 1u);
  EXPECT_EQ(service.jobs[0]->name, u"Amazing: Grace?"_s);
  EXPECT_EQ(service.jobs[0]->format, printPageFormat(PrintPageFormat::letter(), PrintMargins::narrow));
  EXPECT_EQ(service.jobs[0]->printed, builds->answer.bytes);
  EXPECT_EQ(builds->calls.size(), built) << "no build for the same paper";

  service.chosenPaper = PrintPageFormat::a4();
  // A different page count gives different bytes, so the second job shows whether it printed the
  // new build or the old preview.
  builds->answer = fakePrintDocument(2);
  runTask(screen->print());
  ASSERT_EQ(builds->calls.size(), built + 1);
  EXPECT_EQ(builds->calls.back().format, printPageFormat(PrintPageFormat::a4(), PrintMargins::narrow));
  EXPECT_EQ(*builds->calls.back().options, options);
  EXPECT_EQ(service.jobs[1]->printed, fakePrintBytes(2));
  EXPECT_EQ(screen->paper(), PrintPaper::letter) << "printing changes no option";
}

// Hidden chords block the two style toggles completely: no build, and no remembered change that
// would appear once chords are shown again.
TEST_F(PrintScreen, ChordStyleTogglesDoNothingWhileChordsAreHidden) {
  PrintPreviewScreen* screen = open(chartRequest());
  screen->toggleChords();
  EXPECT_FALSE(screen->chordsShown());
  EXPECT_FALSE(builds->calls.back().options->showChords);
  const size_t built = builds->calls.size();
  screen->toggleInline();
  screen->toggleShading();
  EXPECT_EQ(builds->calls.size(), built);
  EXPECT_FALSE(screen->chordsInline());
  EXPECT_FALSE(screen->chordsShaded());
  screen->toggleChords();
  // One toggle after chords return must turn shading on. Had the toggle made while chords were
  // hidden been remembered, this one would turn it off again.
  screen->toggleShading();
  EXPECT_TRUE(builds->calls.back().options->chordShading);
}

TEST_F(PrintScreen, SavingTextWritesTheByteOrderMarkThenUtf8_ADocumentWithoutTextSavesNothing) {
  struct Case {
    // An empty string is a document whose text is empty, while none is a document that has no text
    // at all. The two are saved differently.
    std::optional<QString> text;
    QByteArray saved;
  };
  // The first text has characters outside ASCII, so a wrong encoding would show in the bytes.
  // Empty text still writes a file of three bytes, the mark alone; without text no file is
  // written.
  for (const Case& c : {Case{u"Grâce ♪"_s, QByteArray("\xEF\xBB\xBF") + u"Grâce ♪"_s.toUtf8()},
                        Case{QString(), QByteArray("\xEF\xBB\xBF")}, Case{std::nullopt, QByteArray()}}) {
    SCOPED_TRACE(c.text.value_or(u"<none>"_s).toStdString());
    // The cases share one save path. Without the removal, the case with no text would read back
    // the three bytes of the case before it.
    QFile::remove(files.savePath);
    builds->answer = fakePrintDocument(1, c.text);
    // The dialog count runs on through the loop, so each case compares with the count at its own
    // start.
    const int opened = files.opened();
    PrintPreviewScreen* screen = open(chartRequest());
    runTask(screen->saveText());
    EXPECT_EQ(savedBytes(files.savePath), c.saved);
    EXPECT_EQ(files.opened(), opened + (c.text ? 1 : 0));
    if (c.text) {
      EXPECT_EQ(files.lastTitle(), u"Save as text"_s);
      // The title "Amazing: Grace?" has its colon and question mark replaced by underscores for
      // the file name. The print job's name keeps them.
      EXPECT_EQ(files.lastSuggestedName(), u"Amazing_ Grace_.txt"_s);
    }
    EXPECT_EQ(message(), QString());
    navigator->pop();
    drainEvents();
  }
}

TEST_F(PrintScreen, FailuresAreShownWhileTheScreenIsShown) {
  // Set before opening, so the very first build fails and the screen never has a page to show.
  builds->failure = u"fonts missing"_s;
  PrintPreviewScreen* screen = open(chartRequest());
  EXPECT_EQ(screen->pageCount(), 0);
  EXPECT_EQ(screen->body()->pageView()->shownFailure(), u"Could not build the printable pages.\nfonts missing"_s);
  // Saving reports the build's failure under its own heading, since there is no document to write.
  runTask(screen->savePdf());
  EXPECT_EQ(message(), u"Could not save PDF: fonts missing"_s);
  runTask(screen->saveText());
  EXPECT_EQ(message(), u"Could not save text: fonts missing"_s);
  builds->failure.reset();
  // The failure has been cleared, and a changed option is what starts a new build. The screen then
  // has a document, so the next failure can come from the print service.
  screen->toggleChords();
  drainEvents();
  service.chosenPaper = PrintPageFormat::letter();
  service.printFailure = u"the printer is offline"_s;
  runTask(screen->print());
  EXPECT_EQ(message(), u"Could not print: the printer is offline"_s);

  // Gone before its document: nothing shown.
  builds->hold = true;
  // Starts a build that stays held, leaving the save below with a document to wait for.
  screen->toggleChords();
  // Not passed to runTask(), which would wait for a build that is released only further down. The
  // task is kept alive here while the screen goes away under it.
  auto saving = std::make_shared<QCoro::Task<>>(screen->savePdf());
  navigator->pop();
  drainEvents();
  // Serves as a marker: a failure shown after the screen has gone would replace this message.
  bars->showMessage(u"before"_s);
  builds->failure = u"late"_s;
  builds->release();
  drainEvents();
  EXPECT_EQ(message(), u"before"_s);
}

TEST_F(PrintScreen, ImagesOfEachKindOfDocumentDarkAndLight) {
  for (const PrintLook& look : printLooks()) {
    const QString theme = look.name;
    useLook(look);
    window->resize(1000, 700);
    // Name of the image, the document to open, and the build failure to show, if there is one.
    struct Kind {
      const char16_t* name;
      PrintPreviewRequest request;
      std::optional<QString> failure;
    };
    for (const Kind& kind :
         {Kind{u"stage_sheet", stageRequest(), std::nullopt}, Kind{u"imported_pdf", pdfRequest(), std::nullopt},
          Kind{u"chart", chartRequest(), std::nullopt},
          Kind{u"build_failure", chartRequest(), u"The asset assets/fonts/x.ttf is missing"_s}}) {
      // Set for each kind, because the requests share one build log and a failure would carry over
      // from the kind before.
      builds->failure = kind.failure;
      builds->answer = fakePrintDocument(2, u"text"_s, 10, 12);
      PrintPreviewScreen* screen = open(kind.request);
      ASSERT_NE(screen, nullptr);
      // The failure text must be empty exactly when the kind has no failure, so a broken build
      // cannot end up as the image of a good document.
      EXPECT_EQ(screen->body()->pageView()->shownFailure().isEmpty(), !kind.failure);
      writeTestImage(window->grab().toImage(), u"print_preview", QString::fromUtf16(kind.name) + u"_"_s + theme);
      navigator->pop();
      drainEvents();
    }
  }
  builds->failure.reset();
}

}  // namespace
