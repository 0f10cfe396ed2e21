/*
 * Runs the preview screen: it builds the document for the current options, shares the result as
 * one future, and lets the body, the page count, saving and printing read from it. An option
 * change updates its member, stores page options where settings exist, and calls rebuild(), which
 * replaces the future and the body's source. Zoom goes to the body alone and needs no build. The
 * coroutines copy what they need before their first wait and test that the screen still exists
 * before touching it again.
 */
#include "screens/print/print_preview_screen.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/shared_result.h"
#include "export/filename.h"
#include "keyboard/chart_scroll_keys.h"
#include "keyboard/shortcut_registry.h"
#include "menu/screen_shortcuts.h"
#include "screens/print/print_bar.h"
#include "screens/print/print_preview_body.h"
#include "screens/print/print_preview_options.h"
#include "ui/file_dialogs.h"
#include "ui/library_screen.h"
#include "ui/persistent_choice_list.h"
#include "ui/widgets/validation_feedback.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {
namespace {

// A rebuild function takes precedence and receives the options; the plain build knows just the
// page format, so the options are dropped there. The callables are taken by value so that the
// coroutine owns them while their tasks run.
QCoro::Task<PrintDocument> runPrintBuild(PrintBuild build, PrintRebuild rebuild, PrintPageFormat format,
                                         PrintRebuildOptions options) {
  if (rebuild) {
    QCoro::Task<PrintDocument> rebuilding = rebuild(format, options);
    PrintDocument document = co_await std::move(rebuilding);
    co_return document;
  }
  QCoro::Task<PrintDocument> building = build(format);
  PrintDocument document = co_await std::move(building);
  co_return document;
}

// Each caller waits on its own copy of the shared future, so several can read one build. A failed
// build is thrown again here, at the wait.
QCoro::Task<QByteArray> bytesOfDocument(QFuture<PrintDocument> document) {
  const PrintDocument done = co_await document;
  QByteArray bytes = done.bytes;
  co_return bytes;
}

// The print dialog's paper: the previewed bytes on the same paper, else a
// build for the chosen paper with the options captured at the start.
QCoro::Task<QByteArray> printLayoutBytes(QFuture<PrintDocument> previewed, PrintPageFormat previewedFormat,
                                         PrintMargins margins, PrintBuild build, PrintRebuild rebuild,
                                         PrintRebuildOptions options, PrintPageFormat chosen) {
  // The dialog supplies the paper, but the margins stay those of the preview. Both formats
  // therefore have equal margins, and comparing the paper size is enough to decide whether the
  // previewed bytes can be used.
  const PrintPageFormat format = printPageFormat(chosen, margins);
  if (samePaperSize(format, previewedFormat)) {
    QCoro::Task<QByteArray> reading = bytesOfDocument(std::move(previewed));
    QByteArray bytes = co_await std::move(reading);
    co_return bytes;
  }
  QCoro::Task<PrintDocument> building = runPrintBuild(std::move(build), std::move(rebuild), format, options);
  const PrintDocument document = co_await std::move(building);
  QByteArray bytes = document.bytes;
  co_return bytes;
}

// A page option's write: its failure is not the user's concern and
// changes nothing on screen.
QCoro::Task<> writeQuietly(QCoro::Task<> write) {
  try {
    co_await std::move(write);
  } catch (...) {
    debugLog(QStringLiteral("print preview: storing a page option failed: ") +
             describeException(std::current_exception()));
  }
}

// The screen's content: it takes the focus when shown, and a key reaching
// it goes to the scroll keys before the shortcut layer above.
class PrintPreviewContent final : public QWidget {
 public:
  PrintPreviewContent(PrintPreviewScreen& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
    setObjectName(QStringLiteral("print-preview-content"));
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // An ignored key event travels on to the parent widget, which is how the shortcut layer gets
    // the keys that do not scroll.
    if (screen_.handleScrollKey(*event)) {
      event->accept();
      return;
    }
    event->ignore();
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // Focus is taken at the first show only, so a later hide and show does not pull it away from
    // where the user has put it.
    if (!focusTaken_) {
      focusTaken_ = true;
      setFocus(Qt::OtherFocusReason);
    }
  }

 private:
  PrintPreviewScreen& screen_;
  bool focusTaken_ = false;
};

}  // namespace

// The chord options are read from request_, since the parameter has been moved from by then;
// request_ must stay declared ahead of them. The first build starts before the body is made,
// because the body's source needs its future, and the shortcuts and bar follow once the content is
// in place.
PrintPreviewScreen::PrintPreviewScreen(PrintPreviewRequest request, PrintPageSettings pageSettings,
                                       PrintPreviewServices services, QWidget* parent, OneShotTimers& timers)
    : QWidget(parent),
      request_(std::move(request)),
      services_(services),
      timers_(timers),
      paper_(pageSettings.paper),
      margins_(pageSettings.margins),
      columns_(pageSettings.columns),
      lineSpacing_(pageSettings.lineSpacing),
      showChords_(request_.showChords),
      inline_(request_.inlineChords),
      shaded_(request_.chordShading) {
  if (!services_.print) throw ArgumentError(QStringLiteral("The print preview needs a print service"));
  setObjectName(QStringLiteral("print-preview"));
  document_ = buildDocument(format(), currentOptions());
  auto* content = new PrintPreviewContent(*this, nullptr);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new PrintBarView(*this, content);
  // The source ignores the format it is asked for: the captured future was already built for the
  // current one. Asking again yields the same bytes without another build.
  body_ = new PrintPreviewBody(
      *services_.print, format(), [document = document_](PrintPageFormat) { return bytesOfDocument(document); }, zoom_,
      [this](double zoom) { setZoom(zoom); }, content, timers_);
  // If the scroll area could take the focus, key presses would reach it instead of the content
  // widget, whose handler decides between scrolling and shortcuts.
  body_->scrollArea()->setFocusPolicy(Qt::NoFocus);
  column->addWidget(bar_);
  column->addWidget(body_, 1);

  ScreenShortcutsSpec spec;
  spec.screenName = kPrintPreviewScreenName;
  // Both pointers are guarded because the shortcut layer keeps this function and may call it while
  // the screen is being torn down; it then gets an empty list.
  spec.menuItems = [self = QPointer<PrintPreviewScreen>(this), context = QPointer<QWidget>(content)] {
    std::vector<GlobalMenuItem> items;
    if (self && context) items = toMenuItems(self->commands(), context);
    return items;
  };
  shortcuts_ = new ScreenShortcuts(std::move(spec), content, this);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(shortcuts_);
  AppShortcutRegistry::registerScreen(kPrintPreviewScreenName, shortcutRows(), shortcuts_);
  shortcuts_->rebuild();
  refreshBar();
  runDetached(this, QStringLiteral("print preview page count"), resolvePageCount());
}

PrintPreviewScreen::~PrintPreviewScreen() {
  // The same shortcuts_ pointer that was registered is passed back, which identifies this screen's
  // entry under the shared name.
  AppShortcutRegistry::unregisterScreen(kPrintPreviewScreenName, shortcuts_);
}

// The qualified call is needed: inside the class the plain name finds this member and not the free
// function. Documents without columns count as one, whatever the stored choice says.
int PrintPreviewScreen::columnCount() const { return hasColumns() ? qv::columnCount(columns_) : 1; }

PrintPageFormat PrintPreviewScreen::format() const { return printPreviewFormat(request_.reflows, paper_, margins_); }

PrintRebuildOptions PrintPreviewScreen::currentOptions() const {
  PrintRebuildOptions options;
  options.showChords = showChords_;
  options.bodySize = bodySize_;
  options.inlineChords = inline_;
  options.chordShading = shaded_;
  options.columns = columnCount();
  options.lineSpacing = lineSpacing_;
  return options;
}

// The task becomes a future because a task has one consumer, while this result is read by the
// body, the page count, saving and printing.
QFuture<PrintDocument> PrintPreviewScreen::buildDocument(const PrintPageFormat& format,
                                                         const PrintRebuildOptions& options) const {
  return shareTask(runPrintBuild(request_.build, request_.rebuild, format, options));
}

// The generation must rise before the new page count is started, as that coroutine notes the
// number on entry. Clearing lastDocument_ also means that, with no size chosen, changeSize does
// nothing until the new build has finished.
void PrintPreviewScreen::rebuild() {
  ++generation_;
  pageCount_ = 0;
  lastDocument_.reset();
  document_ = buildDocument(format(), currentOptions());
  body_->setFormat(format());
  body_->setSource([document = document_](PrintPageFormat) { return bytesOfDocument(document); });
  refreshBar();
  runDetached(this, QStringLiteral("print preview page count"), resolvePageCount());
}

// Waits for the current build and takes over its page count. The future is copied first, since
// rebuild() may replace document_ during the wait.
QCoro::Task<> PrintPreviewScreen::resolvePageCount() {
  const int generation = generation_;
  const QFuture<PrintDocument> document = document_;
  const StillThere alive(this);
  std::optional<PrintDocument> done;
  try {
    done = co_await document;
  } catch (...) {
    // The body shows the failure in place of the pages.
  }
  // Two quick toggles leave the first coroutine with generation 1 against 2, so its outdated count
  // is dropped. A failed build leaves done empty and the count at 0.
  if (!alive || !done || generation != generation_) co_return;
  pageCount_ = done->pageCount;
  lastDocument_ = done;
  refreshBar();
}

// Without a repository the option still applies to this screen and is just not kept. The write
// uses captured values and no member of the screen, so it does not depend on the screen staying
// open.
void PrintPreviewScreen::storeOption(std::function<QCoro::Task<>(std::shared_ptr<const SettingsRepository>)> write) {
  if (!request_.settings) return;
  runDetached(QStringLiteral("print page option"), writeQuietly(write(request_.settings)));
}

void PrintPreviewScreen::setZoom(double zoom) {
  const double rounded = roundPrintZoom(zoom);
  // A pinch from 1.0 to 1.04 rounds back to 1.0 and ends here, before any layout work.
  if (rounded == zoom_) return;
  zoom_ = rounded;
  body_->setZoom(rounded);
}

void PrintPreviewScreen::toggleChords() {
  if (!rerenders()) return;
  showChords_ = !showChords_;
  rebuild();
}

void PrintPreviewScreen::toggleInline() {
  // Placement and shading have no effect without chords, so neither changes while chords are
  // hidden; their values are kept for when chords return.
  if (!rerenders() || !showChords_) return;
  inline_ = !inline_;
  rebuild();
}

void PrintPreviewScreen::toggleShading() {
  if (!rerenders() || !showChords_) return;
  shaded_ = !shaded_;
  rebuild();
}

// The first step starts from the sizes of the last finished document, later ones from the chosen
// size: from 12 it goes to 13, then to 14. At a limit, or before a document is ready, nothing
// happens.
void PrintPreviewScreen::changeSize(int step) {
  const std::optional<double> next = steppedBodySize(bodySize_, lastDocument_, step);
  if (!next || next == bodySize_) return;
  bodySize_ = next;
  rebuild();
}

// An empty body size leaves the choice of size to the build again. Without a chosen size there is
// nothing to undo and no rebuild.
void PrintPreviewScreen::resetSize() {
  if (!bodySize_) return;
  bodySize_.reset();
  rebuild();
}

void PrintPreviewScreen::setPaper(PrintPaper paper) {
  if (!request_.reflows || paper == paper_) return;
  paper_ = paper;
  // The lambda captures the value and not the member, so a later change cannot alter what this
  // write stores.
  storeOption([paper](auto settings) { return PrintPageSettings::savePaper(std::move(settings), paper); });
  rebuild();
}

void PrintPreviewScreen::setMargins(PrintMargins margins) {
  if (!hasMargins() || margins == margins_) return;
  margins_ = margins;
  storeOption([margins](auto settings) { return PrintPageSettings::saveMargins(std::move(settings), margins); });
  rebuild();
}

void PrintPreviewScreen::setColumns(PrintColumns columns) {
  if (!hasColumns() || columns == columns_) return;
  columns_ = columns;
  storeOption([columns](auto settings) { return PrintPageSettings::saveColumns(std::move(settings), columns); });
  rebuild();
}

void PrintPreviewScreen::setLineSpacing(PrintLineSpacing spacing) {
  // Line spacing is open to the same documents as columns, hence the test for columns here.
  if (!hasColumns() || spacing == lineSpacing_) return;
  lineSpacing_ = spacing;
  storeOption([spacing](auto settings) { return PrintPageSettings::saveLineSpacing(std::move(settings), spacing); });
  rebuild();
}

// A menu needs a choice and a place to open: a document that cannot be rendered again, or a
// missing anchor, goes straight to saving as PDF.
void PrintPreviewScreen::save(QWidget* anchor) {
  if (!rerenders() || !anchor) {
    runDetached(this, QStringLiteral("print preview save as PDF"), savePdf());
    return;
  }
  ChoiceListConfig menu;
  menu.options = {{QStringLiteral("Save as PDF..."), {}, std::nullopt},
                  {QStringLiteral("Save as text..."), {}, QStringLiteral("T")}};
  // The entries are actions and not a setting, so -1 marks none of them as the current one.
  menu.selectedIndex = [] { return -1; };
  menu.onSelect = [self = QPointer<PrintPreviewScreen>(this)](int index) {
    if (!self) return;
    // The index follows the order of menu.options above; the two must change together.
    if (index == 0) runDetached(self, QStringLiteral("print preview save as PDF"), self->savePdf());
    if (index == 1) runDetached(self, QStringLiteral("print preview save as text"), self->saveText());
  };
  menu.width = 200;
  showPersistentChoiceList(anchor, std::move(menu));
}

// The future and name are fixed at the start, so an option changed while the build is still
// running does not change what is saved. A failed build is reported with its description, and no
// file dialog opens.
QCoro::Task<> PrintPreviewScreen::savePdf() {
  const QFuture<PrintDocument> document = document_;
  const QString name = sanitizeFilename(request_.fileName) + QStringLiteral(".pdf");
  const StillThere alive(this);
  std::optional<PrintDocument> done;
  QString failure;
  try {
    done = co_await document;
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  // The screen may have closed during the wait, and both the message and the file dialog below use
  // it as their parent.
  if (!alive) co_return;
  if (!done) {
    showValidationMessage(this, QStringLiteral("Could not save PDF: ") + failure);
    co_return;
  }
  QCoro::Task<std::optional<QString>> saving = saveFile(this, done->bytes, QStringLiteral("Save as PDF"), name);
  co_await std::move(saving);
}

QCoro::Task<> PrintPreviewScreen::saveText() {
  const QFuture<PrintDocument> document = document_;
  const QString name = sanitizeFilename(request_.fileName) + QStringLiteral(".txt");
  const StillThere alive(this);
  std::optional<PrintDocument> done;
  QString failure;
  try {
    done = co_await document;
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!alive) co_return;
  if (!done) {
    showValidationMessage(this, QStringLiteral("Could not save text: ") + failure);
    co_return;
  }
  // Text is optional in a document; with none there is nothing to write, and the action ends
  // without a message.
  if (!done->text) co_return;
  QCoro::Task<std::optional<QString>> saving =
      saveFile(this, printTextFileBytes(*done->text), QStringLiteral("Save as text"), name);
  co_await std::move(saving);
}

// Document, format, options and margins are captured together when printing starts. Options
// changed on the screen while the dialog is open therefore do not mix into the job.
QCoro::Task<> PrintPreviewScreen::print() {
  const QFuture<PrintDocument> previewed = document_;
  const PrintPageFormat captured = format();
  const PrintRebuildOptions options = currentOptions();
  // A document that does not reflow was laid out with standard margins, so the stored margin
  // choice must not reach the print layout either.
  const PrintMargins margins = request_.reflows ? margins_ : PrintMargins::standard;
  // The callback holds copies of all it uses and not the screen, so it can still produce pages if
  // the screen closes while the print service is working.
  PrintLayoutCallback layout = [previewed, captured, margins, build = request_.build, rebuild = request_.rebuild,
                                options](PrintPageFormat chosen) {
    return printLayoutBytes(previewed, captured, margins, build, rebuild, options, chosen);
  };
  PrintService& service = *services_.print;
  const QString jobName = request_.fileName;
  const StillThere alive(this);
  QString failure;
  // Failure has its own flag because the description could be empty.
  bool failed = false;
  try {
    QCoro::Task<bool> printing = service.printPdf(jobName, captured, std::move(layout));
    co_await std::move(printing);
  } catch (...) {
    failed = true;
    failure = describeException(std::current_exception());
  }
  if (alive && failed) showValidationMessage(this, QStringLiteral("Could not print: ") + failure);
}

bool PrintPreviewScreen::handleScrollKey(const QKeyEvent& event) {
  return chartScrollKeyHandler(body_->scrollArea(), event);
}

void PrintPreviewScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // What the bar shows is worked out from the screen's width, so it is refreshed with each resize.
  refreshBar();
}

void PrintPreviewScreen::refreshBar() {
  if (bar_) bar_->refresh(width());
}

// Finds the print service above the caller, settles the page settings and pushes the preview as a
// page. A missing service throws before any settings are loaded.
QCoro::Task<> showPrintPreview(QWidget* context, PrintPreviewRequest request, RegionSource region) {
  const PrintPreviewServices* found = PrintServiceScope::find(context);
  if (!found) throw StateError(QStringLiteral("No print service stands above the calling screen"));
  // Copied before the wait below: the scope that owns the services may be gone when the settings
  // have loaded.
  const PrintPreviewServices services = *found;
  const StillThere alive(context);
  PrintPageSettings settings;
  // Three cases: a fixed layout ignores stored choices and uses Letter, standard margins, one
  // column and compact spacing; a reflowing document loads them; without a repository the paper
  // follows the region and the rest keeps its defaults.
  if (!request.reflows) {
    settings =
        PrintPageSettings{PrintPaper::letter, PrintMargins::standard, PrintColumns::one, PrintLineSpacing::compact};
  } else if (request.settings) {
    QCoro::Task<PrintPageSettings> loading = PrintPageSettings::load(request.settings, region);
    settings = co_await std::move(loading);
  } else {
    settings.paper = paperForRegion(region ? region() : std::nullopt);
  }
  if (!alive) co_return;
  // The function copies the request into the screen and keeps its own, so a second call would
  // still have a complete request to build from.
  std::function<QWidget*()> build = [request = std::move(request), settings, services] {
    return new PrintPreviewScreen(request, settings, services, nullptr,
                                  services.timers ? *services.timers : systemTimers());
  };
  // Runs until the page leaves; the preview is open once the push is made.
  runDetached(QStringLiteral("print preview page"), pushLibraryScreen(context, std::move(build)));
}

}  // namespace qv
