// The chart view's print, export, copy and delete commands.

#include "chordpro/chord.h"
#include "core/background_task.h"
#include "core/file_system.h"
#include "core/worker_run.h"
#include "export/filename.h"
#include "export/metadata_merge.h"
#include "keyboard/key_texts.h"
#include "pdf/pdf_chart_opener.h"
#include "repositories/repositories.h"
#include "screens/browser/library_delete.h"
#include "screens/chart_view/chart_view_state.h"
#include "screens/print/print_glyphs.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/library_screen.h"
#include "ui/widgets/message_bar_host.h"

#include <qcoro/qcorofuture.h>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

namespace qv::detail {
namespace {

// Shared by the export and copy messages below, so they stay up equally long.
constexpr std::chrono::milliseconds kChartShareMessageDuration{4000};

// Runs on a worker thread, so it takes just a path and touches no widget or state. A failed open
// throws, and the error surfaces where pdfChartPrintDocument awaits the future.
QByteArray readChartFile(const QString& file) {
  QFile pdf(file);
  if (!pdf.open(QIODevice::ReadOnly)) {
    throw FileSystemError(QStringLiteral("Couldn't read the PDF chart: ") + pdf.errorString());
  }
  return pdf.readAll();
}

// Opens a renderer merely to count pages and closes it before returning. Failures are swallowed: a
// file that cannot be counted still prints, as one page.
QCoro::Task<int> pdfChartPageCount(QString file) {
  int pages = 1;
  std::shared_ptr<PdfChartRenderer> renderer;
  try {
    QCoro::Task<std::shared_ptr<PdfChartRenderer>> opening = openPdfiumChartRenderer(file);
    renderer = co_await std::move(opening);
    // A renderer that reports 0 pages still yields 1, so the result is never below 1.
    pages = std::max(1, renderer->pageCount());
  } catch (...) {
    pages = 1;
  }
  // A catch handler may not contain co_await, so the close waits until here. That also covers a
  // renderer that opened but threw from pageCount().
  if (renderer) {
    try {
      QFuture<void> disposing = renderer->dispose();
      co_await disposing;
    } catch (...) {
      // A failed close changes nothing printed.
    }
  }
  co_return pages;
}

// The QPointer empties when the host is destroyed, so a message that comes after a long save
// dialog is dropped instead of reaching a dead widget.
void showChartShareMessage(const QPointer<MessageBarHost>& messages, const QString& text) {
  if (messages) messages->showMessage(text, kChartShareMessageDuration);
}

// The file's own pages: its bytes (a failure to read reaches the preview's
// build) and its page count, 1 when it cannot be opened or counted.
QCoro::Task<PrintDocument> pdfChartPrintDocument(QString file) {
  // The bytes are read first: if that throws, no renderer is opened for counting.
  QFuture<QByteArray> reading = runOnWorker([file] { return readChartFile(file); });
  QByteArray bytes = co_await reading;
  QCoro::Task<int> counting = pdfChartPageCount(file);
  const int pages = co_await std::move(counting);
  PrintDocument document;
  document.bytes = std::move(bytes);
  document.pageCount = pages;
  co_return document;
}

}  // namespace

// Until the PDF lookup has finished it is unknown which kind of chart would print, so the answer
// is no. After that a shown PDF is enough, while a text chart must not be blank: loaded, no PDF
// and a blank chart gives true && (false || false), so false.
bool ChartViewScreenState::printEnabled() const { return pdfHost_->pdfChartLoaded() && (pdfShown() || !chartBlank()); }

// The lambdas hold a QPointer, not `this`, since a command can outlive the state; it then does
// nothing and reports itself disabled. buildShortcutEntries turns the same command into the key
// row.
Command ChartViewScreenState::printCommand() {
  QPointer<ChartViewScreenState> self(this);
  Command command;
  command.id = QStringLiteral("chart.print");
  command.label = QStringLiteral("Print chart...");
  command.action = [self](QWidget* context) {
    if (self && self->isMounted()) self->printChart(context ? context : &self->screen());
  };
  command.activators = {primaryActivator(Qt::Key_P)};
  command.keysLabel = primaryCombo(QStringLiteral("P"));
  command.showInMenu = true;
  command.helpText = QStringLiteral("Print this chart");
  command.enabledWhen = [self] { return self && self->isMounted() && self->printEnabled(); };
  command.section = MenuSection::share;
  command.helpSection = QStringLiteral("Song");
  command.iconBuilder = [](qreal size, const QColor& color) -> QWidget* {
    return new PrintGlyphView(PrintGlyph::printer, size, color);
  };
  return command;
}

// Returns the key as it sounds after transposing: G with transposeSemitones_ at 2 prints as A. A
// missing or empty key, or text in which Chord::parse finds no root, passes through unchanged. The
// capo plays no part here; printChart hands it over separately.
std::optional<QString> ChartViewScreenState::printedKey() const {
  const std::optional<QString> key = effectiveKey();
  if (!key || key->isEmpty() || transposeSemitones_ == 0) return key;
  if (!Chord::parse(*key).root()) return key;
  return transposeKey(*key, transposeSemitones_);
}

// Fills the request with builders that capture copies and never the state, so the preview can lay
// out again whatever happens to this screen.
void ChartViewScreenState::printChart(QWidget* context) {
  PrintPreviewRequest request;
  request.title = song_.title;
  request.fileName = sanitizeFilename(song_.title);
  // A PDF's pages are fixed: its builder ignores the page format, and neither a rebuild function
  // nor display switches are set.
  if (const std::optional<QString>& file = pdfHost_->pdfChartFile()) {
    request.build = [file = *file](PrintPageFormat) { return pdfChartPrintDocument(file); };
    request.reflows = false;
    request.hasText = false;
  } else {
    // shapeShift is the distance from the capo the song declares, not the capo itself: fret 3 with
    // a declared capo of 1 gives 2, and fret 0 gives -1.
    ChartSheetChart chart{.chart = parsed_,
                          .title = song_.title,
                          .artist = song_.artist,
                          .key = printedKey(),
                          .tempo = effectiveTempo(),
                          .capo = capoFret_,
                          .shapeShift = capoFret_ - declaredCapo()};
    // The display settings are read from the scopes around `context` once, now; both builders
    // start from this copy.
    PrintChartOptions base;
    base.showChords = showChords_;
    base.showComments = showComments_;
    base.inlineChords = ChordPositionScope::of(context).value() == ChordPosition::inline_;
    base.chordShading = ChordShadingScope::of(context).value() != ChordShading::off;
    base.notation = ChordNotationScope::read(context);
    base.sectionColours = SectionColourScope::of(context).value();
    auto sheet = services_.chartSheet;
    // The first layout uses fixed values for size, columns and spacing. The rebuild below takes
    // those from the preview's choices, along with shading, inline chords and chord visibility;
    // comments, notation and section colours stay as in `base`.
    request.build = [sheet, chart, base](PrintPageFormat format) {
      PrintChartOptions options = base;
      options.format = format;
      options.bodySize = std::nullopt;
      options.columns = 1;
      options.lineSpacing = PrintLineSpacing::compact;
      return sheet(chart, options);
    };
    request.rebuild = [sheet, chart, base](PrintPageFormat format, PrintRebuildOptions chosen) {
      PrintChartOptions options = base;
      options.format = format;
      options.bodySize = chosen.bodySize;
      options.chordShading = chosen.chordShading;
      options.inlineChords = chosen.inlineChords;
      options.showChords = chosen.showChords;
      options.columns = chosen.columns;
      options.lineSpacing = chosen.lineSpacing;
      return sheet(chart, options);
    };
    // Hands the preview the same switch values the first build uses, so its controls and its first
    // pages agree.
    request.showChords = base.showChords;
    request.inlineChords = base.inlineChords;
    request.chordShading = base.chordShading;
    request.settings = settings_;
  }
  runDetached(this, QStringLiteral("print chart"), services_.printPreview(context, std::move(request)));
}

// The message host is looked up before the first wait. After the save just that guarded pointer
// and the local name are used, so the screen may close while the file dialog is open.
QCoro::Task<> ChartViewScreenState::exportAsFile() {
  QPointer<MessageBarHost> messages = MessageBarHost::of(&screen_);
  if (pdfShown()) {
    QCoro::Task<> exporting = exportPdfChart(messages);
    co_await std::move(exporting);
    co_return;
  }
  const QString name = uniqueFilename(song_.title, {}, QStringLiteral(".cho"));
  const QByteArray bytes = mergeMetadataForExport(song_).toUtf8();
  QCoro::Task<bool> saving = exportBytes(&screen_, bytes, QStringLiteral("Export chart"), name);
  const bool written = co_await std::move(saving);
  if (written) showChartShareMessage(messages, QStringLiteral("Exported \"") + name + u'"');
}

// The id and title are copied before the first wait, because the state may be gone when it ends.
// `alive` must be tested before any member is touched again, such as pdfHost_ after the lookup.
QCoro::Task<> ChartViewScreenState::exportPdfChart(QPointer<MessageBarHost> messages) {
  const StillThere alive(this);
  const QString songId = song_.id;
  const QString title = song_.title;
  QCoro::Task<std::optional<PdfChartRef>> looking = pdfChartRepository().getForSong(songId);
  const std::optional<PdfChartRef> stored = co_await std::move(looking);
  if (!alive) co_return;
  QCoro::Task<std::optional<QByteArray>> reading = pdfHost_->pdfChartStore().bytesFor(songId);
  const std::optional<QByteArray> bytes = co_await std::move(reading);
  if (!bytes) {
    showChartShareMessage(messages, QStringLiteral("This song's PDF file is missing"));
    co_return;
  }
  // The imported name came from another file system or another member:
  // only its base is kept, made safe as a file name.
  QString base = stored && !stored->fileName.isEmpty() ? stored->fileName : title;
  // uniqueFilename is given the extension separately, so "Song.PDF" is cut to "Song" first and
  // does not end up with two.
  if (base.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) base.chop(4);
  const QString name = uniqueFilename(base, {}, QStringLiteral(".pdf"));
  // The order matters: isMounted() is a member call and needs the state to exist. The screen must
  // still stand because exportBytes takes it as its context.
  if (!alive || !isMounted()) co_return;
  QCoro::Task<bool> saving = exportBytes(&screen_, *bytes, QStringLiteral("Export PDF chart"), name);
  const bool written = co_await std::move(saving);
  if (written) showChartShareMessage(messages, QStringLiteral("Exported \"") + name + u'"');
}

// Has nothing to wait for; the co_return makes it a task that runDetached can take like the other
// commands.
QCoro::Task<> ChartViewScreenState::copyToClipboard() {
  QPointer<MessageBarHost> messages = MessageBarHost::of(&screen_);
  QGuiApplication::clipboard()->setText(mergeMetadataForClipboardExport(song_));
  showChartShareMessage(messages, QStringLiteral("Chart copied to clipboard"));
  co_return;
}

// Asks and deletes through confirmAndDeleteSong, then tells the opener and takes the screen off
// the navigator. Each step after the wait depends on the deletion having happened and on this
// state still being there.
QCoro::Task<> ChartViewScreenState::deleteSong() {
  // The Delete intent's action checks just that the state is mounted, so the right to edit is
  // enforced here.
  if (!canEdit_) co_return;
  const StillThere alive(this);
  QPointer<QWidget> route;
  // Completes when this screen's route leaves, so the confirmation can learn that the screen went
  // away. It stays empty when the screen is not on a navigator's route.
  std::optional<QCoro::Task<>> closed;
  if (Navigator* navigator = Navigator::of(&screen_)) {
    route = enclosingRoute(&screen_);
    if (route && navigator->isRoute(route)) closed.emplace(whenRouteLeaves(route));
  }
  const QString songId = song_.id;
  QCoro::Task<bool> deleting =
      confirmAndDeleteSong(&screen_, inputs_.repositories, songId, song_.title, std::move(closed));
  const bool deleted = co_await std::move(deleting);
  if (!deleted || !alive || !isMounted()) co_return;
  if (inputs_.onSongDeleted) inputs_.onSongDeleted(songId);
  // The route goes without its leave check: the song it shows is gone.
  Navigator* navigator = Navigator::of(&screen_);
  // `route` is a QPointer and may have emptied during the wait, so it is checked again. Removing
  // it by name takes this screen's own route, whereas pop() takes the top one and is just the
  // fallback.
  if (navigator && route && navigator->isRoute(route)) {
    navigator->removeRoute(route);
  } else if (navigator && navigator->canPop()) {
    navigator->pop();
  }
}

}  // namespace qv::detail
