/*
 * Runs the import of a folder of charts from start to end: get a folder, scan it behind a busy
 * dialog, let the user review the rows found, commit the chosen ones and report.
 * showBatchImportDialog is the coroutine that drives these steps in order, and it stops early when
 * its widget is gone or a step yields nothing to go on with. The scan and its busy dialog share a
 * ScanBusyState, which carries progress to the dialog and a cancel back. The other functions
 * supply the folder and PDF engine or turn a commit's result into text and widgets.
 */
#include "screens/import/batch_import_dialog.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "pdf/pdf_engine.h"
#include "repositories/repositories.h"
#include "screens/browser/undo_toast.h"
#include "screens/import/batch_import_review_dialog.h"
#include "ui/dialog_text.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/busy_indicator.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

constexpr int kScanSpinnerSide = 18;
constexpr qreal kScanSpinnerStroke = 2;
constexpr qreal kFailureGap = 8;
constexpr qreal kFailureErrorSize = 13;

// Adds a bare "s" for any count but 1, so 0 gives "0 songs"; only words with a regular plural fit.
QString pluralOfImportCount(int count, const QString& word) {
  return QString::number(count) + u' ' + word + (count == 1 ? QString() : u"s"_s);
}

// Without progress yet the text is a general one; after setProgress(3, 12) it is "Reading 3 of
// 12...".
QString scanBusyText(const ScanBusyState& state) {
  const std::optional<std::pair<int, int>> progress = state.progress();
  if (!progress) return u"Looking for charts..."_s;
  return u"Reading "_s + QString::number(progress->first) + u" of "_s + QString::number(progress->second) + u"..."_s;
}

QWidget* scanBusyContent(const std::shared_ptr<ScanBusyState>& state) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* spinner =
      new BusyIndicator(kScanSpinnerSide, kScanSpinnerStroke, themeForPainting(content).scheme.primary, content);
  spinner->setObjectName(u"scan-busy-spinner"_s);
  row->addWidget(spinner);
  QLabel* text = plainLabel(scanBusyText(*state), content);
  text->setObjectName(u"scan-busy-text"_s);
  watchTheme(text, [text](const AppTheme& theme) { applyTextStyle(text, dialogBodyStyle(theme.scheme)); });
  row->addWidget(text, 1);
  // The label is the connection's context, so Qt drops the connection when the label is destroyed.
  // The state is held weakly because the connection belongs to the state itself: a shared pointer
  // in it would keep the state alive for as long as the connection lasts.
  QObject::connect(state.get(), &ScanBusyState::progressChanged, text,
                   [text, weak = std::weak_ptr<ScanBusyState>(state)] {
                     if (const std::shared_ptr<ScanBusyState> live = weak.lock()) text->setText(scanBusyText(*live));
                   });
  return content;
}

// A dialog of one "OK" (Enter) that Esc and a click outside close too.
QCoro::Task<> showImportNotice(QWidget* context, QString title, QWidget* content) {
  // The content widget is made once by the caller and only captured here, so this builder can
  // serve a single dialog.
  std::function<QWidget*(DialogCloser<bool>)> build = [title, content](DialogCloser<bool> closer) -> QWidget* {
    QvDialogSpec spec;
    spec.title = title;
    spec.content = content;
    // The "OK" button is the dialog's cancel action under another label. It carries no answer, and
    // the awaited result is dropped.
    spec.onCancel = [closer] { closer.dismiss(); };
    spec.cancelLabel = u"OK"_s;
    spec.cancelShortcut = u"Enter"_s;
    spec.width = QvDialogWidth::form;
    return new QvDialog(std::move(spec));
  };
  QCoro::Task<std::optional<bool>> showing = showDialogRoute<bool>(context, build);
  co_await std::move(showing);
}

// Two labels for each failure in the result's order: what failed, and under it the message,
// smaller and in the theme's error colour.
QWidget* failuresContent(const BatchImportCommitResult& result) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const BatchImportFailure& failure : result.failures) {
    QLabel* label = plainLabel(failure.label, content);
    label->setObjectName(u"import-failure-label"_s);
    label->setWordWrap(true);
    watchTheme(label, [label](const AppTheme& theme) {
      TextStyle style = dialogBodyStyle(theme.scheme);
      // Set from the size inside the theme callback, so the two stay in step: a size of 10 would
      // give a line height of 13.
      style.lineHeight = style.size * 1.3;
      applyTextStyle(label, style);
    });
    QLabel* error = plainLabel(failure.message(), content);
    error->setObjectName(u"import-failure-error"_s);
    error->setWordWrap(true);
    watchTheme(error, [error](const AppTheme& theme) {
      applyTextStyle(error, dialogBodyStyle(theme.scheme).withSize(kFailureErrorSize).withColor(theme.scheme.error));
    });
    column->addWidget(label);
    column->addWidget(error);
    column->addSpacing(static_cast<int>(kFailureGap));
  }
  return content;
}

QWidget* noChartsContent() {
  QLabel* text = plainLabel(noChartFilesMessage());
  text->setObjectName(u"no-charts-text"_s);
  text->setWordWrap(true);
  watchTheme(text, [text](const AppTheme& theme) { applyTextStyle(text, dialogBodyStyle(theme.scheme)); });
  return text;
}

// The host can be destroyed while a scan or commit is awaited; the pointer is then null and the
// message is dropped.
void showShortImportMessage(const QPointer<MessageBarHost>& messages, const QString& text) {
  if (messages) messages->showMessage(text);
}

}  // namespace

// Stores the pair before the signal, since the busy label reads it back from the state when it is
// told.
void ScanBusyState::setProgress(int done, int total) {
  progress_ = std::make_pair(done, total);
  emit progressChanged();
}

PdfEngine& importPdfEngine() {
  // Lives as long as the process, which ends without running destructors.
  static PdfEngine* engine = new PdfEngine;
  return *engine;
}

QCoro::Task<std::unique_ptr<IoImportFolder>> pickImportFolder(QWidget* context) {
  // The raw pointer could dangle once the directory dialog has been awaited; this one turns null
  // instead.
  QPointer<QWidget> view(context);
  QCoro::Task<std::optional<QString>> picking = getDirectoryPath(context, u"Import folder of songs"_s);
  const std::optional<QString> path = co_await std::move(picking);
  // A cancelled choice and a vanished widget both give null, which the caller takes as the end of
  // the import.
  if (!path || !view) co_return std::unique_ptr<IoImportFolder>();
  co_return std::make_unique<IoImportFolder>(*path);
}

std::shared_ptr<const ImportFolder> openedFilesImportFolder(const QStringList& paths) {
  QList<QUrl> uris;
  // fromLocalFile keeps characters that have a meaning in URLs: the "#2" in "/songs/set #2.pdf"
  // stays part of the path instead of becoming a fragment.
  for (const QString& path : paths) uris << QUrl::fromLocalFile(path);
  return std::make_shared<OpenedFilesImportFolder>(std::move(uris));
}

// The files are wrapped as a folder, so showBatchImportDialog has its source at once and skips the
// directory picker; scan, review and commit are the same as for a real folder.
BatchImportOfOpenedFiles batchImportOfOpenedFiles() {
  return [](QWidget* context, QString bandId, QString bandName, std::shared_ptr<const Repositories> repositories,
            QString authorId, QStringList files) {
    return showBatchImportDialog(context, std::move(bandId), std::move(bandName), std::move(repositories),
                                 std::move(authorId), openedFilesImportFolder(files));
  };
}

namespace batch_import_detail {

// Shows the dialog beside a job that runs elsewhere, and leaves the outcome in the state rather
// than returning it. When the job ends, jobDone or finished must be set by the time the wait for
// the dialog is over, or the normal close would count as a cancel.
QCoro::Task<> runScanBusyDialog(QWidget* context, std::shared_ptr<ScanBusyState> state) {
  std::function<QWidget*(DialogCloser<bool>)> build = [state](DialogCloser<bool> closer) -> QWidget* {
    QvDialogSpec spec;
    spec.title = u"Looking for charts"_s;
    spec.content = scanBusyContent(state);
    // Cancel and Esc cancel at once, so that the scan stops before its
    // next file rather than a loop turn later.
    spec.onCancel = [closer, state] {
      // A press that comes after the job is done only closes the dialog; the finished result is
      // not marked as cancelled.
      if (!state->jobDone) state->cancelled = true;
      closer.dismiss();
    };
    spec.cancelLabel = u"Cancel"_s;
    spec.cancelShortcut = u"Esc"_s;
    spec.width = QvDialogWidth::hero;
    auto* dialog = new QvDialog(std::move(spec));
    QPointer<DialogRoute> route = closer.route();
    QObject::connect(state.get(), &ScanBusyState::jobEnded, dialog, [closer, route] {
      // The job may end when this route is already gone or another one lies above it, and then
      // nothing is closed here. A route whose parent is not a Navigator is closed whenever it
      // still exists.
      Navigator* navigator = route ? qobject_cast<Navigator*>(route->parentWidget()) : nullptr;
      if (route && (!navigator || navigator->currentRoute() == route.data())) closer.close(true);
    });
    return dialog;
  };
  DialogRouteOptions options;
  // A stray click outside must not cancel a long scan.
  options.barrierDismissible = false;
  try {
    QCoro::Task<std::optional<bool>> showing = showDialogRoute<bool>(context, build, options);
    co_await std::move(showing);
  } catch (...) {
    // Without its dialog the scan runs on to its end.
    debugLog(u"import: the busy dialog could not show: "_s + describeException(std::current_exception()));
  }
  // Any close before the job ended is a cancel.
  if (!state->jobDone && !state->finished) state->cancelled = true;
}

}  // namespace batch_import_detail

QString batchImportSummaryMessage(const BatchImportCommitResult& result) {
  const int replaced = static_cast<int>(result.replacements.size());
  // importedCount includes the replaced songs: 5 imported with 2 replacements means 3 new ones,
  // giving "Imported 3 songs · replaced 2".
  const int fresh = result.importedCount - replaced;
  QString message;
  if (replaced == 0) {
    message = u"Imported "_s + pluralOfImportCount(fresh, u"song"_s);
  } else if (fresh > 0) {
    message = u"Imported "_s + pluralOfImportCount(fresh, u"song"_s) + u" · replaced "_s + QString::number(replaced);
  } else if (replaced > 1) {
    message = u"Replaced "_s + pluralOfImportCount(replaced, u"song"_s);
  } else {
    // Reached with exactly one replacement and no new song, so first() has an element; the title
    // shown is the one after the replacement.
    message = u"Replaced \""_s + result.replacements.first().after.title + u'"';
  }
  if (result.setlistName) message += u" · created setlist \""_s + *result.setlistName + u'"';
  if (result.germanCount > 0) {
    message += u'\n' + pluralOfImportCount(result.germanCount, u"chart"_s) + u" read as German notation"_s;
  }
  return message;
}

// Failures due to the song limit count as skipped, the others as failed, and a zero count is left
// out. With 10 imported, 3 over the limit and 1 other failure: "Imported 10 songs · 3 skipped · 1
// failed".
QString batchImportFailuresTitle(const BatchImportCommitResult& result) {
  int skipped = 0;
  int failed = 0;
  for (const BatchImportFailure& failure : result.failures) (failure.isSongLimit ? skipped : failed) += 1;
  QStringList parts{u"Imported "_s + pluralOfImportCount(result.importedCount, u"song"_s)};
  if (skipped > 0) parts << QString::number(skipped) + u" skipped"_s;
  if (failed > 0) parts << QString::number(failed) + u" failed"_s;
  return parts.join(u" · "_s);
}

// The list is built from batchImportChartExtensions(), so the message follows that list when it
// changes. The extensions are expected without their dot.
QString noChartFilesMessage() {
  QStringList dotted;
  for (const QString& extension : batchImportChartExtensions()) dotted << u'.' + extension;
  return u"This folder has no files Quorvella can import. Supported: "_s + dotted.join(u", "_s) +
         u".\n\nQuorvella only reads files directly inside the folder you pick, not in subfolders."_s;
}

// A null folder means that the user is asked for one. The strings and shared pointers come by
// value, since references could die while the coroutine is suspended. The context is a bare
// pointer, so `mounted` must be checked after a wait before it is used again.
QCoro::Task<> showBatchImportDialog(QWidget* context, QString bandId, QString bandName,
                                    std::shared_ptr<const Repositories> repositories, QString actingUserId,
                                    std::shared_ptr<const ImportFolder> folder, BatchImportServices services) {
  StillThere mounted(context);
  const QPointer<MessageBarHost> messages(MessageBarHost::of(context));
  // An engine or timers passed in the services are not owned here and must outlive the whole flow;
  // the engine is used again by the commit.
  PdfEngine* engine = services.pdfEngine ? services.pdfEngine : &importPdfEngine();
  OneShotTimers& timers = services.timers ? *services.timers : systemTimers();

  std::shared_ptr<const ImportFolder> source = folder;
  if (!source) {
    QCoro::Task<std::unique_ptr<IoImportFolder>> picking = pickImportFolder(context);
    std::unique_ptr<IoImportFolder> picked = co_await std::move(picking);
    if (!picked || !mounted) co_return;
    source = std::shared_ptr<const ImportFolder>(std::move(picked));
  }
  // Read once after the folder is chosen and copied into the scan, so one notation holds for all
  // its files.
  const ChordNotation notation = ChordNotationScope::read(context);

  // The closure holds shared pointers to the folder and the repositories because
  // scanFolderForImport is handed the bare objects. Mind the order: progress comes first here, but
  // cancellation comes first in that call.
  std::function<QCoro::Task<BatchImportScanResult>(std::function<void(int, int)>, std::function<bool()>)> scan =
      [bandId, source, notation, repositories, engine](std::function<void(int, int)> onProgress,
                                                       std::function<bool()> isCancelled) {
        return scanFolderForImport(bandId, *source, notation, *repositories, *engine, std::move(isCancelled),
                                   std::move(onProgress));
      };
  std::optional<BatchImportScanResult> scanned;
  // Kept for after the try block, so that `mounted` is checked first: a failure that arrives once
  // the screen is gone is neither logged nor shown.
  std::exception_ptr scanFailure;
  try {
    QCoro::Task<std::optional<BatchImportScanResult>> scanning =
        runWithScanBusyDialog<BatchImportScanResult>(context, scan, timers);
    scanned = co_await std::move(scanning);
  } catch (...) {
    scanFailure = std::current_exception();
  }
  if (!mounted) co_return;
  if (scanFailure) {
    debugLog(u"import: the scan failed: "_s + describeException(scanFailure));
    showShortImportMessage(messages, u"Import failed: "_s + describeException(scanFailure));
    co_return;
  }
  // No result and no exception ends the import without a word; a scan that ran but found nothing
  // is told apart below by its empty rows.
  if (!scanned) co_return;
  if (scanned->rows.isEmpty()) {
    QCoro::Task<> telling = showImportNotice(context, u"No chart files found"_s, noChartsContent());
    co_await std::move(telling);
    co_return;
  }

  // The review and the commit work from this same list; QList shares its data, so the copies are
  // cheap.
  const QList<BatchImportRow> rows = scanned->rows;
  BatchImportReviewInputs review;
  review.bandName = bandName;
  review.rows = rows;
  review.suggestedSetlistName = scanned->setlistName;
  // The review dialog supplies only the user's choices and a progress callback; band, rows, user
  // and engine are bound here.
  review.commit = [bandId, rows, repositories, engine, actingUserId](QSet<int> chosen, QSet<int> replace,
                                                                     std::optional<QString> setlistName,
                                                                     std::function<void(int, int)> onProgress) {
    BatchImportCommit commit;
    commit.bandId = bandId;
    commit.rows = rows;
    commit.chosen = std::move(chosen);
    commit.replace = std::move(replace);
    commit.setlistName = std::move(setlistName);
    commit.actingUserId = actingUserId;
    return commitBatchImport(std::move(commit), *repositories, *engine, std::move(onProgress));
  };
  std::optional<BatchImportCommitResult> result;
  std::exception_ptr commitFailure;
  try {
    QCoro::Task<std::optional<BatchImportCommitResult>> reviewing = showBatchImportReviewDialog(context, review);
    result = co_await std::move(reviewing);
  } catch (...) {
    commitFailure = std::current_exception();
  }
  // Leaving here loses only the report: what was committed stays committed.
  if (!mounted || !messages) co_return;
  if (commitFailure) {
    showShortImportMessage(messages, u"Import failed: "_s + describeException(commitFailure));
    co_return;
  }
  if (!result) co_return;

  // The failures are awaited first, so an undo toast appears only after their notice has closed.
  // Only the message host is checked afterwards, as the context is not used again.
  if (!result->failures.isEmpty()) {
    QCoro::Task<> listing = showImportNotice(context, batchImportFailuresTitle(*result), failuresContent(*result));
    co_await std::move(listing);
    if (!messages) co_return;
  }
  if (!result->replacements.isEmpty()) {
    const QList<ImportReplacement> replacements = result->replacements;
    // The undo may run long after this coroutine has ended, so it owns its copy of the list and a
    // share of the repositories. It is given the replacements alone, not the newly added songs.
    UndoAction undo = [repositories, replacements, actingUserId]() {
      return undoImportReplacements(repositories, replacements, actingUserId);
    };
    showUndoToastOn(messages, batchImportSummaryMessage(*result), std::move(undo));
  } else if (result->failures.isEmpty()) {
    showShortImportMessage(messages, batchImportSummaryMessage(*result));
  }
}

}  // namespace qv
