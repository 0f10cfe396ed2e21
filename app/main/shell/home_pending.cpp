// What the home view hands on once the library is revealed: files the
// system asked the application to open, band join links, and the
// file-dialog probe of support.

#include "band/active_band_controller.h"
#include "band/pending_join_code.h"
#include "core/background_task.h"
#include "core/log.h"
#include "import/pending_import_file.h"
#include "keyboard/unsaved_changes_guard.h"
#include "main/process_objects.h"
#include "main/shell/app_home.h"
#include "menu/menu_states.h"
#include "records/local_identity.h"
#include "repositories/band_repository.h"
#include "repositories/repositories.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/navigator.h"
#include "ui/library_screen.h"
#include "ui/onboarding/first_run_coach_tour.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

namespace qv::detail {

namespace {

// The local paths of the handed-over URIs that name a regular local file.
// Anything else (another scheme, a folder, a FIFO or device, a missing
// file) is dropped with one debug line: nothing may open it as a chart.
QStringList openedFilePaths(const QList<QUrl>& uris) {
  QStringList paths;
  for (const QUrl& uri : uris) {
    // A URI with another scheme gives an empty path, which fails the test below and ends in the
    // log line.
    const QString path = uri.isLocalFile() ? uri.toLocalFile() : QString();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
      paths << path;
    } else {
      debugLog(QStringLiteral("import: dropped a handed-over file that is not a local regular file (scheme ") +
               (uri.scheme().isEmpty() ? QStringLiteral("none") : uri.scheme()) + QLatin1Char(')'));
    }
  }
  return paths;
}

// The flush sends each line out at once even when stdout is a pipe, so a watching process sees it
// while the dialog is still open.
void writeProbeLine(const QString& line) {
  std::fputs(qPrintable(QStringLiteral("QV_FILE_DIALOG_PROBE: ") + line + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

}  // namespace

void AppHome::onPendingImportFile() {
  runDetached(this, QStringLiteral("Opened file import"), openImportForPendingFile());
}

void AppHome::onPendingJoinCode() { runDetached(this, QStringLiteral("Join link"), openBandHubForPendingJoinLink()); }

// Takes the pending files, opens them according to their number, and then awaits itself for the
// next batch until nothing is pending.
QCoro::Task<> AppHome::openImportForPendingFile() {
  // One import runs at a time. A call during a running one leaves its files pending, and the
  // running call finds them when it ends; files that arrive before the library is revealed stay
  // pending as well.
  if (importInFlight_ || phase_ != Phase::revealed) co_return;
  PendingImportFile& pending = PendingImportFile::instance();
  const std::optional<QString> bandId = inputs_.activeBand->value();
  // Tested before consume(), so that files are not taken while there is no active band to import
  // them into.
  if (!pending.value() || pending.value()->isEmpty() || !bandId) co_return;
  FirstRunCoachTour::instance().yieldToPushedRoute();
  // The choice below goes by the paths that pass the filter, not by the URIs: a chart and a folder
  // handed over together give one path and open the song editor.
  const QStringList files = openedFilePaths(pending.consume().value_or(QList<QUrl>()));
  importInFlight_ = true;
  // The home can be destroyed during any await below, so `mounted` is asked before members are
  // used again.
  StillThere mounted(this);
  // Local copies live in the coroutine's frame and stay usable across the awaits, whatever happens
  // to inputs_.
  const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  const FirstRunSeams seams = inputs_.firstRun;
  // A failure is carried past the catch block, so that importInFlight_ is cleared before it is
  // thrown on; left at true, the flag would turn away each later import.
  std::exception_ptr failure;
  try {
    if (files.size() == 1 && seams.songEditScreen) {
      SongEditScreenInputs editing;
      editing.repositories = repositories;
      editing.bandId = *bandId;
      editing.importFile = files.first();
      editing.openFilePicker = false;
      const SongEditScreenBuilder build = seams.songEditScreen;
      // The builder and its inputs are captured by value, so the pushed screen can be built
      // without reaching back into this frame.
      const std::function<QWidget*()> building = [build, editing] { return build(editing); };
      QCoro::Task<> pushing = pushLibraryScreen(this, building);
      co_await std::move(pushing);
    } else if (files.size() > 1 && seams.batchImport && canEditOf(this)) {
      QCoro::Task<std::optional<Band>> reading = repositories->bands().getById(*bandId);
      const std::optional<Band> band = co_await std::move(reading);
      if (!mounted) co_return;
      // A band that is not found and a band with an empty name both get the general wording.
      const QString bandName = band && !band->name.isEmpty() ? band->name : QStringLiteral("this band");
      QCoro::Task<> importing =
          seams.batchImport(this, *bandId, bandName, repositories, LocalIdentity::instance().updatedBy(), files);
      co_await std::move(importing);
    }
    // Otherwise the taken files are dropped: nothing here may open them.
  } catch (...) {
    failure = std::current_exception();
  }
  if (!mounted) co_return;
  importInFlight_ = false;
  if (failure) std::rethrow_exception(failure);
  // Files handed over meanwhile are next.
  QCoro::Task<> next = openImportForPendingFile();
  // The flag is false again by now, so this call passes its first test; the chain ends when
  // nothing is pending.
  co_await std::move(next);
}

QCoro::Task<> AppHome::openBandHubForPendingJoinLink() {
  if (phase_ != Phase::revealed) co_return;
  PendingJoinCode& pending = PendingJoinCode::instance();
  // The code is only looked at here. It stays pending when leaving is allowed, and this function
  // takes it only after a refusal.
  if (!pending.value()) co_return;
  StillThere mounted(this);
  QCoro::Task<bool> asking = processUnsavedChangesGuard().confirmLeave(this);
  const bool allowed = co_await std::move(asking);
  if (!allowed) {
    // A refusal drops the code, so that the same link does not ask again. This touches no member
    // and may therefore stand before the `mounted` test.
    pending.take();
    co_return;
  }
  if (!mounted) co_return;
  FirstRunCoachTour::instance().yieldToPushedRoute();
  if (Navigator* navigator = Navigator::of(this)) {
    // Goes back to the bottom route; a pop() that returns false ends the loop instead of repeating
    // it forever.
    while (navigator->canPop() && navigator->pop()) {
    }
  }
  BandMenuState::instance().open(this);
}

QCoro::Task<> AppHome::maybeRunFileDialogProbe() {
  if (qEnvironmentVariable("QV_FILE_DIALOG_PROBE") != QLatin1String("1")) co_return;
  writeProbeLine(QStringLiteral("launching"));
  // The picker is requested before the clock starts and awaited last, so that the timing line is
  // written without waiting for the user's choice.
  QCoro::Task<std::optional<PickedFile>> picking = pickFile(this, QStringLiteral("Open file dialog probe"));
  QElapsedTimer sinceRequest;
  sinceRequest.start();
  writeProbeLine(QStringLiteral("native-sheet-open=false via not-macos (after ") +
                 QString::number(sinceRequest.elapsed()) + QStringLiteral("ms)"));
  co_await std::move(picking);
  writeProbeLine(QStringLiteral("returned"));
}

}  // namespace qv::detail
