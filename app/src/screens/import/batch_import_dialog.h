#pragma once

// The user's road through a batch import: a folder is picked (or opened
// files are given), scanned behind a busy dialog that shows only when the
// scan takes a moment, reviewed in the review dialog, which commits the
// choice, and reported: the failures when there were any, and a result
// message that offers Undo when songs were replaced.
//
// Every step stops quietly when its view, or the window's message area
// taken at the start, has gone meanwhile.
//
// Thread: the UI thread.

#include "import/batch_import_commit.h"
#include "import/batch_import_scan.h"
#include "keyboard/one_shot_timers.h"
#include "ui/dialog_route.h"
#include "ui/library_screens.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qv {

class PdfEngine;
class Repositories;

// How long a scan runs before its busy dialog shows.
inline constexpr std::chrono::milliseconds kScanBusyDialogDelay{300};

// The process's engine for the text of imported PDFs, started on first use
// and kept for the process.
PdfEngine& importPdfEngine();

// What the flow runs on besides the repositories.
struct BatchImportServices {
  // Null: importPdfEngine().
  PdfEngine* pdfEngine = nullptr;
  // Null: systemTimers(). The busy dialog's delay.
  OneShotTimers* timers = nullptr;
};

// Asks for a folder with the folder picker "Import folder of songs". None
// when the user cancels or `context` has gone meanwhile.
QCoro::Task<std::unique_ptr<IoImportFolder>> pickImportFolder(QWidget* context);

// The opened files at `paths` as an import source: their file URIs, in
// their order.
std::shared_ptr<const ImportFolder> openedFilesImportFolder(const QStringList& paths);

// The whole flow into the band. `folder` given: no picker. The acting user
// authors every write and the Undo.
QCoro::Task<> showBatchImportDialog(QWidget* context, QString bandId, QString bandName,
                                    std::shared_ptr<const Repositories> repositories, QString actingUserId,
                                    std::shared_ptr<const ImportFolder> folder = {}, BatchImportServices services = {});

// The home view's seam for several opened files: the flow over an
// OpenedFilesImportFolder of them.
BatchImportOfOpenedFiles batchImportOfOpenedFiles();

// The result message: what was imported and replaced, the setlist made and
// how many charts were read as German notation.
QString batchImportSummaryMessage(const BatchImportCommitResult& result);
// "Imported 40 songs · 2 skipped · 1 failed".
QString batchImportFailuresTitle(const BatchImportCommitResult& result);
// The no-charts dialog's text, naming the chart extensions the scan reads.
QString noChartFilesMessage();

// The busy dialog's state, shared by the job's callbacks and the dialog.
class ScanBusyState final : public QObject {
  Q_OBJECT
 public:
  std::optional<std::pair<int, int>> progress() const { return progress_; }
  void setProgress(int done, int total);
  bool cancelled = false;
  bool jobDone = false;
  bool finished = false;

 signals:
  void progressChanged();
  void jobEnded();

 private:
  std::optional<std::pair<int, int>> progress_;
};

namespace batch_import_detail {

// Opens the busy dialog over `context`; completes when it closed. Its
// closing, by any road but the end of the job, cancels.
QCoro::Task<> runScanBusyDialog(QWidget* context, std::shared_ptr<ScanBusyState> state);

}  // namespace batch_import_detail

// Runs `job` at once, with `onProgress(done, total)` and `isCancelled`,
// and shows the busy dialog "Looking for charts" when it is still running
// after kScanBusyDialogDelay. Cancelling the dialog (Cancel, Esc, any
// close before the job ended) makes the result none, whatever the job
// returned; the job is expected to stop soon after `isCancelled` answers
// true. The dialog is closed before this completes; a failure of the job
// reaches the caller after the same clean-up.
template <class T>
QCoro::Task<std::optional<T>> runWithScanBusyDialog(
    QWidget* context,
    std::function<QCoro::Task<T>(std::function<void(int, int)> onProgress, std::function<bool()> isCancelled)> job,
    OneShotTimers& timers = systemTimers()) {
  auto state = std::make_shared<ScanBusyState>();
  std::function<void(int, int)> onProgress = [state](int done, int total) { state->setProgress(done, total); };
  std::function<bool()> isCancelled = [state] { return state->cancelled; };
  QCoro::Task<T> running = job(onProgress, isCancelled);
  auto dialog = std::make_shared<std::optional<QCoro::Task<>>>();
  QPointer<QWidget> view(context);
  std::unique_ptr<OneShotTimer> delay = timers.start(kScanBusyDialogDelay, [state, view, dialog] {
    if (state->finished || state->jobDone || !view) return;
    dialog->emplace(batch_import_detail::runScanBusyDialog(view, state));
  });
  std::optional<T> result;
  std::exception_ptr failure;
  try {
    result = co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  state->jobDone = true;
  emit state->jobEnded();
  if (state->cancelled) result.reset();
  state->finished = true;
  delay.reset();
  if (dialog->has_value()) {
    QCoro::Task<> closing = std::move(**dialog);
    dialog->reset();
    co_await std::move(closing);
  }
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

}  // namespace qv
