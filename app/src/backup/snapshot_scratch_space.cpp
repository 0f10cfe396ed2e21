/*
 * Makes and removes private working folders for snapshots. openWorkspace settles on a root folder,
 * remembers it, and then has a worker sweep old workspaces and create a new, uniquely named one in
 * the scratch folder below that root. closeWorkspace deletes a workspace again, with pauses
 * between tries, and only logs when it gives up. What it leaves behind is picked up by the sweep
 * of a later openWorkspace with the same root and prefix, once it is old enough.
 */
#include "backup/snapshot_scratch_space.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/worker_run.h"
#include "db/app_database.h"

#include <dirent.h>
#include <qcoro/qcorofuture.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <memory>

namespace qv {

namespace {

// Reads errno, so it belongs directly after the failing call: another call in between may
// overwrite the cause.
QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A folder of this user that no other user may enter, reached without a
// symlink at its last step.
bool isPrivateFolder(const QString& path) {
  struct stat info {};
  if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  // The mask covers all group and other bits: mode 0700 passes, while 0750 leaves 050 and fails.
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Makes `path` a private folder when it is missing; true when it is one.
bool ensurePrivateFolder(const QString& path) {
  if (path.isEmpty()) return false;
  try {
    createFolder(path);
  } catch (const FileSystemError&) {
    return false;
  }
  // The answer rests on this check, not on createFolder having succeeded: an existing folder that
  // others may enter gives false.
  return isPrivateFolder(path);
}

QCoro::Task<> waitOn(OneShotTimers& timers, std::chrono::milliseconds delay) {
  // QPromise can only be moved; sharing it lets the timer's callback be copied and keeps the
  // promise alive for as long as either side needs it.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  // Held in the coroutine's frame until the wait is over.
  const std::unique_ptr<OneShotTimer> timer = timers.start(delay, [promise] { promise->finish(); });
  co_await done;
}

// The entries of `folder` that are real folders of this user whose name
// begins with `prefix` and that last changed at or before `cutOff`; never a
// symlink. Throws FileSystemError when the folder cannot be listed.
QStringList staleFoldersIn(const QString& folder, const QString& prefix, const QDateTime& cutOff,
                           const QString& skip = {}) {
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir) throw FileSystemError(QStringLiteral("Could not list %1: %2").arg(folder, systemReason()));
  QStringList found;
  // Whole seconds, to match st_mtime: with a cut-off of 1000, a folder changed at 1000 is stale
  // and one changed at 1001 is kept.
  const qint64 cutOffSecs = cutOff.toSecsSinceEpoch();
  while (const dirent* entry = ::readdir(dir)) {
    const QString name = QFile::decodeName(entry->d_name);
    if (name == u"." || name == u".." || !name.startsWith(prefix) || name == skip) continue;
    const QString path = joinPath(folder, name);
    struct stat info {};
    // An entry may vanish between readdir and lstat; it is passed over rather than failing the
    // sweep.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) continue;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
    if (qint64(info.st_mtime) > cutOffSecs) continue;
    found << path;
  }
  ::closedir(dir);
  return found;
}

void removeOnce(const QString& path) {
  // removeRecursively removes links found inside without following them.
  if (!QDir(path).removeRecursively()) throw FileSystemError(QStringLiteral("Could not remove %1").arg(path));
}

// The legacy and stale sweeps and the new workspace, on a worker.
QString prepareWorkspace(const QString& root, const QString& prefix, const QDateTime& now) {
  const QString scratch = joinPath(root, kScratchFolderName);
  createFolder(scratch);
  if (!isPrivateFolder(scratch)) throw FileSystemError(QStringLiteral("Scratch folder is not private: ") + scratch);
  const QDateTime cutOff = now.addSecs(-std::chrono::seconds(kStaleWorkspaceAge).count());
  // The marker records that workspaces lying directly in the root were swept, so that sweep is not
  // repeated once the marker exists.
  const QString marker = joinPath(scratch, kLegacySweepMarker);
  if (!QFileInfo::exists(marker)) {
    try {
      // The scratch folder lies in the same root and is skipped by name, or a prefix matching it
      // could delete it with everything inside.
      for (const QString& path : staleFoldersIn(root, prefix, cutOff, kScratchFolderName)) {
        try {
          // Caught for each folder, so one that cannot be removed does not keep the others from
          // being swept.
          removeOnce(path);
        } catch (const FileSystemError&) {
        }
      }
    } catch (const QvError& e) {
      debugLog(QStringLiteral("Legacy snapshot workspace sweep skipped: ") + e.message());
    }
    // Made even when the sweep was skipped or incomplete. If the marker itself cannot be made, the
    // sweep simply runs again next time.
    QFile mark(marker);
    if (mark.open(QIODevice::WriteOnly)) mark.close();
  }
  try {
    for (const QString& path : staleFoldersIn(scratch, prefix, cutOff)) {
      try {
        removeOnce(path);
      } catch (const FileSystemError&) {
      }
    }
  } catch (const QvError& e) {
    debugLog(QStringLiteral("Snapshot workspace sweep skipped: ") + e.message());
  }
  // mkdtemp needs the six X at the very end and replaces them in place, hence the writable byte
  // array. It creates the folder with mode 0700.
  QByteArray pattern = QFile::encodeName(joinPath(scratch, prefix + QStringLiteral("XXXXXX")));
  if (!::mkdtemp(pattern.data()))
    throw FileSystemError(QStringLiteral("Could not make a snapshot workspace in %1: %2").arg(scratch, systemReason()));
  return QFile::decodeName(pattern);
}

}  // namespace

const QList<std::chrono::milliseconds>& defaultCleanupDelays() {
  static const QList<std::chrono::milliseconds> delays{std::chrono::milliseconds(100), std::chrono::milliseconds(300),
                                                       std::chrono::milliseconds(600)};
  return delays;
}

QString privateScratchRoot() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // Taken only as it stands, never created; the cache folder below is made when missing. An empty
  // result means that neither is usable.
  if (isPrivateFolder(runtime)) return runtime;
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (!cache.isEmpty()) {
    const QString own = joinPath(cache, QStringLiteral("quorvella"));
    if (ensurePrivateFolder(own)) return own;
  }
  return {};
}

SnapshotScratchSpace::SnapshotScratchSpace() : timers_(&systemTimers()) {}

// A given root skips the search in openWorkspace, but the scratch folder made in it must still
// pass the privacy check.
SnapshotScratchSpace::SnapshotScratchSpace(QString root, OneShotTimers& timers)
    : root_(std::move(root)), timers_(&timers) {}

QCoro::Task<QString> SnapshotScratchSpace::openWorkspace(QString prefix) {
  if (root_.isEmpty()) {
    auto finding = runOnWorker([] { return privateScratchRoot(); });
    QString found = co_await std::move(finding);
    if (found.isEmpty()) {
      // Neither private place is usable: a folder of the data directory,
      // which is this user's alone.
      const QString data = co_await AppDatabase::dataDirectory();
      found = joinPath(data, QStringLiteral("scratch"));
      auto making = runOnWorker([found] { return ensurePrivateFolder(found); });
      const bool usable = co_await std::move(making);
      if (!usable) throw FileSystemError(QStringLiteral("No private folder for snapshot workspaces"));
    }
    // Set only once a usable folder is found, so after a failure the next call searches again.
    root_ = found;
  }
  const QDateTime now = appClock().nowUtc();
  // The worker gets copies of the root, prefix and time, and does not touch this object's members.
  auto preparing = runOnWorker([root = root_, prefix, now] { return prepareWorkspace(root, prefix, now); });
  QString folder = co_await std::move(preparing);
  co_return folder;
}

QCoro::Task<> SnapshotScratchSpace::closeWorkspace(QString folder) {
  // A function rather than a task, because every retry needs a fresh task to await.
  std::function<QCoro::Task<>()> removal = [folder]() -> QCoro::Task<> {
    auto removing = runOnWorker([folder] {
      // A folder that is already gone counts as removed.
      if (QFileInfo::exists(folder)) removeOnce(folder);
    });
    co_await std::move(removing);
  };
  auto trying = deleteWithRetries(std::move(removal), defaultCleanupDelays(), *timers_);
  const bool removed = co_await std::move(trying);
  if (!removed)
    debugLog(QStringLiteral("Snapshot workspace left behind (something still holds a handle on it; a later backup "
                            "sweeps it): ") +
             folder);
}

QCoro::Task<bool> SnapshotScratchSpace::deleteWithRetries(std::function<QCoro::Task<>()> action,
                                                          QList<std::chrono::milliseconds> delays,
                                                          OneShotTimers& timers) {
  // One try before each delay and one after the last: the default three delays give four tries and
  // 100 + 300 + 600 = 1000 ms of waiting. An empty list gives a single try.
  for (qsizetype attempt = 0;; ++attempt) {
    std::exception_ptr failure;
    try {
      co_await action();
      co_return true;
    } catch (...) {
      // Kept for the log below, outside the handler: co_await is not allowed inside a catch block,
      // so the pause has to come after it.
      failure = std::current_exception();
    }
    if (attempt >= delays.size()) {
      debugLog(QStringLiteral("Snapshot workspace cleanup failed: ") + describeException(failure));
      co_return false;
    }
    co_await waitOn(timers, delays[attempt]);
  }
}

}  // namespace qv
