/*
 * Drives the print preview screen in tests with a fake print service, fake timers and logged
 * document builds. The request makers wire their build functions to one shared log, which records
 * each call and can then hold it, fail it or answer it. open() shows a request and render() fires
 * the debounce and waits for the result. SetUp has to run first because it installs the services
 * under the window, and TearDown lets held builds go before the window closes.
 */
#include "print_preview_fixture.h"

#include "core/errors.h"
#include "screens/print/print_preview_body.h"
#include "support/run_task.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <qcoro/qcorofuture.h>

namespace qv::test {
namespace {

// Parameters are taken by value so that they outlive the suspension, and the shared log stays
// alive with them. The call is recorded before the hold, while failure and answer are read after
// it, so a test can change both while a build waits.
QCoro::Task<PrintDocument> loggedPrintBuild(std::shared_ptr<PrintBuildLog> log, PrintPageFormat format,
                                            std::optional<PrintRebuildOptions> options) {
  log->calls.push_back({format, options});
  if (log->hold) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    log->held.push_back(promise);
    QFuture<void> waiting = promise->future();
    co_await waiting;
  }
  if (log->failure) throw StateError(*log->failure);
  PrintDocument document = log->answer;
  co_return document;
}

}  // namespace

void PrintBuildLog::release() {
  std::vector<std::shared_ptr<QPromise<void>>> waiting;
  // The list is emptied before anything is finished, because finishing a promise can resume code
  // that starts another held build. That one then waits for the next release instead of disturbing
  // this loop.
  waiting.swap(held);
  for (const auto& promise : waiting) promise->finish();
}

PrintDocument fakePrintDocument(int pages, std::optional<QString> text, std::optional<double> minBody,
                                std::optional<double> maxBody) {
  PrintDocument document;
  document.bytes = fakePrintBytes(pages);
  document.pageCount = pages;
  document.text = std::move(text);
  document.minBodySize = minBody;
  document.maxBodySize = maxBody;
  return document;
}

void PrintPreviewTest::SetUp() {
  MenuTestRoot::SetUp();
  new PrintServiceScope(
      window.get(), PrintPreviewServices{
                        .print = &service, .menu = &menu(), .tour = &FirstRunCoachTour::instance(), .timers = &timers});
  saves = std::make_unique<TempDir>();
  files.savePath = saves->file(QStringLiteral("saved"));
  setFileDialogFacility(&files);
  builds->answer = fakePrintDocument(1, QStringLiteral("Amazing grace"), 10, 12);
}

void PrintPreviewTest::TearDown() {
  builds->release();
  MenuTestRoot::TearDown();
  // The facility holds a pointer to this fixture's `files`, so it is cleared before the fixture
  // goes.
  setFileDialogFacility(nullptr);
}

PrintPreviewRequest PrintPreviewTest::chartRequest() {
  PrintPreviewRequest request;
  request.title = QStringLiteral("Amazing Grace");
  // Holds a colon and a question mark, which Windows does not allow in file names.
  request.fileName = QStringLiteral("Amazing: Grace?");
  // Logs no options, which tells a first build from a rebuild in the log.
  request.build = [log = builds](PrintPageFormat format) { return loggedPrintBuild(log, format, std::nullopt); };
  request.rebuild = [log = builds](PrintPageFormat format, PrintRebuildOptions options) {
    return loggedPrintBuild(log, format, options);
  };
  return request;
}

PrintPreviewRequest PrintPreviewTest::stageRequest() {
  PrintPreviewRequest request = chartRequest();
  request.title = QStringLiteral("Friday set");
  request.fileName = QStringLiteral("Friday set");
  request.rebuild = nullptr;
  return request;
}

PrintPreviewRequest PrintPreviewTest::pdfRequest() {
  // Starts from the stage request, so it has no rebuild function either.
  PrintPreviewRequest request = stageRequest();
  request.title = QStringLiteral("Scanned chart");
  request.fileName = QStringLiteral("Scanned chart");
  request.reflows = false;
  request.hasText = false;
  return request;
}

PrintPreviewScreen* PrintPreviewTest::open(PrintPreviewRequest request) {
  runTask(showPrintPreview(screens[0], std::move(request), region));
  drainEvents();
  render();
  return shownPreview();
}

PrintPreviewScreen* PrintPreviewTest::shownPreview() const {
  // Null when another kind of screen is on top, so callers check it before use.
  return dynamic_cast<PrintPreviewScreen*>(navigator->currentRoute());
}

void PrintPreviewTest::render() {
  // Drained first so that a pending request can start its debounce before the clock moves.
  drainEvents();
  timers.advance(kPrintRenderDebounce);
  drainEvents();
  // Pages are encoded on workers: wait for the render's end, unless a
  // build or a page is held.
  pumpUntil([this] {
    PrintPreviewScreen* screen = shownPreview();
    return !screen || screen->body()->pageView()->state() != SerialPreview::State::rendering || !builds->held.empty() ||
           service.heldPages() > 0;
  });
  drainEvents();
}

QString PrintPreviewTest::message() const { return bars->currentMessage(); }

const std::vector<PrintLook>& printLooks() {
  static const std::vector<PrintLook> looks{{AppThemeChoice::backstage, QStringLiteral("dark")},
                                            {AppThemeChoice::warmUp, QStringLiteral("light")}};
  return looks;
}

void PrintPreviewTest::useLook(const PrintLook& look) {
  // Looks at direct children alone, so it finds the window's own theme and not one set deeper
  // down.
  window->findChild<ThemeScope*>(QString(), Qt::FindDirectChildrenOnly)->setTheme(buildAppTheme(look.choice));
}

}  // namespace qv::test
