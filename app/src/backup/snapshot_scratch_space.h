#pragma once

// The temporary workspaces in which snapshots are written before they are
// saved, uploaded or restored.

#include "core/file_system.h"
#include "keyboard/one_shot_timers.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace qv {

// The name of the scratch folder inside the private root.
inline constexpr char kScratchFolderName[] = "quorvella_scratch";
// The mark that the legacy sweep has run for a scratch folder.
inline constexpr char kLegacySweepMarker[] = "legacy-sweep-done.marker";
// The workspace file inside each workspace.
inline constexpr char kWorkspaceFileName[] = "snapshot.sqlite";
// A workspace left this long ago by a crash is swept.
inline constexpr std::chrono::hours kStaleWorkspaceAge{1};

// The waits between tries of a workspace removal.
const QList<std::chrono::milliseconds>& defaultCleanupDelays();

// Workspaces live in a private folder of this user (mode 0700, not a
// symlink): $XDG_RUNTIME_DIR, else the user's cache location, else the data
// directory. The shared temporary folder holds nothing of ours. Each
// workspace is a fresh folder made by mkdtemp inside
// "<root>/quorvella_scratch"; both sweeps look at entries with lstat and
// leave symlinks and entries of other users alone.
//
// UI thread; the file work runs on a worker of the global pool. Keeps only
// its folder paths; the legacy sweep's marker is its one persistent mark.
class SnapshotScratchSpace {
 public:
  // Over the private root found at the first use.
  SnapshotScratchSpace();
  // Over `root` (tests), its waits timed by `timers`, which must outlive it.
  SnapshotScratchSpace(QString root, OneShotTimers& timers);

  // Runs `action` with "<new private folder>/snapshot.sqlite" and gives its
  // result, removing the folder afterwards whether the action succeeded or
  // failed (a folder that cannot be removed is logged and left for a later
  // sweep). Before that, sweeps legacy workspaces once and stale workspaces
  // of `prefix`. Fails with FileSystemError when no workspace can be made.
  template <class T>
  QCoro::Task<T> use(QString prefix, std::function<QCoro::Task<T>(QString path)> action);

  // Runs the deleting `action`, retrying after each wait of `delays`; true
  // when a try succeeded. When every try failed it logs "Snapshot workspace
  // cleanup failed: " and the last failure and gives false.
  static QCoro::Task<bool> deleteWithRetries(std::function<QCoro::Task<>()> action,
                                             QList<std::chrono::milliseconds> delays = defaultCleanupDelays(),
                                             OneShotTimers& timers = systemTimers());

  // The root and the scratch folder; empty before the first use when found
  // lazily.
  const QString& root() const { return root_; }
  QString scratchFolder() const { return root_.isEmpty() ? QString() : joinPath(root_, kScratchFolderName); }

 private:
  // Resolves the root, sweeps and makes a workspace; its folder.
  QCoro::Task<QString> openWorkspace(QString prefix);
  // Removes the workspace with retries, logging one that stays.
  QCoro::Task<> closeWorkspace(QString folder);

  QString root_;
  OneShotTimers* timers_;
};

// The private folder for workspaces of this user: the first of
// $XDG_RUNTIME_DIR and "<cache location>/quorvella" that is (or could be
// made) a folder owned by this user with mode 0700 and no symlink; empty
// when neither is. Worker or UI thread.
QString privateScratchRoot();

template <class T>
QCoro::Task<T> SnapshotScratchSpace::use(QString prefix, std::function<QCoro::Task<T>(QString path)> action) {
  const QString folder = co_await openWorkspace(std::move(prefix));
  std::exception_ptr failure;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await action(joinPath(folder, kWorkspaceFileName));
    } else {
      result.emplace(co_await action(joinPath(folder, kWorkspaceFileName)));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  co_await closeWorkspace(folder);
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<T>) co_return std::move(*result);
}

}  // namespace qv
