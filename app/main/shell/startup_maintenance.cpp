/*
 * Runs one band's clean-up step by step and decides which of its failures may end quietly. The
 * work itself lets errors through; runStartupMaintenance wraps it, asks about the exit before the
 * work and again after a failure, and counts itself while its frame lives. The count is shared by
 * the runs of all bands.
 */
#include "main/shell/startup_maintenance.h"

#include "art/pdf_chart_repository.h"
#include "art/pdf_chart_store.h"
#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "core/exit_flag.h"
#include "core/first_value.h"
#include "core/log.h"
#include "db/exit_guard.h"
#include "main/exit/dock_exit_observer.h"
#include "main/shell/app_tab_shell.h"
#include "repositories/repositories.h"
#include "repositories/trash/trash_purge.h"
#include "settings/trash_retention.h"

namespace qv {
namespace {

int running = 0;

// Counts one maintenance for as long as its frame lives.
class RunningMaintenance {
 public:
  RunningMaintenance() { ++running; }
  ~RunningMaintenance() { --running; }
  // A copy would count down at its end without ever having counted up.
  RunningMaintenance(const RunningMaintenance&) = delete;
  RunningMaintenance& operator=(const RunningMaintenance&) = delete;
};

void logAbandonedByExit() { DockExitObserver::logExitLine(QStringLiteral("startup maintenance abandoned")); }

}  // namespace

int runningStartupMaintenances() { return running; }

QCoro::Task<> purgeExpiredTrashAndOrphans(std::shared_ptr<const Repositories> repositories, QString bandId,
                                          QDateTime sparedSince) {
  QCoro::Task<> purging =
      purgeExpiredTrashOnStartup(*repositories, bandId, effectiveCloudTrashRetention(), effectiveLocalTrashRetention());
  co_await std::move(purging);
  // The ids are read after the purge has finished, so the sweep compares the files with the rows
  // the purge left.
  QCoro::Task<QSet<QString>> readingCharts = firstValueOf(repositories->pdfCharts().watchAllSongIds());
  const QSet<QString> charted = co_await std::move(readingCharts);
  QCoro::Task<qint64> sweepingCharts = repositories->pdfChartStore().deleteOrphanFiles(charted, sparedSince);
  co_await std::move(sweepingCharts);
  QCoro::Task<QSet<QString>> readingArt = firstValueOf(repositories->songArt().watchAllSongIds());
  const QSet<QString> illustrated = co_await std::move(readingArt);
  QCoro::Task<qint64> sweepingArt = repositories->songArtStore().deleteOrphanFiles(illustrated, sparedSince);
  co_await std::move(sweepingArt);
}

QCoro::Task<> runStartupMaintenance(QPointer<const QObject> shell, std::shared_ptr<const Repositories> repositories,
                                    QString bandId, QDateTime sparedSince) {
  // Stands before the first check, so the count drops again on each way out, a rethrown failure
  // included.
  const RunningMaintenance counted;
  if (isExitInFlight()) {
    logAbandonedByExit();
    co_return;
  }
  std::exception_ptr failure;
  try {
    QCoro::Task<> maintaining = purgeExpiredTrashAndOrphans(repositories, bandId, sparedSince);
    co_await std::move(maintaining);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // The exit may have begun while the work was suspended, so it is asked again; whatever the
  // failure was, it then ends in the log line.
  if (isExitInFlight()) {
    logAbandonedByExit();
    co_return;
  }
  // Both must hold: a closed database with the shell still there, or another error after the shell
  // went, is rethrown.
  if (!shell && isDatabaseClosedError(failure)) {
    debugLog(QStringLiteral("startup maintenance abandoned: shell disposed, database closed"));
    co_return;
  }
  std::rethrow_exception(failure);
}

}  // namespace qv
