// The hub's library backups: a snapshot saved to a file, a file restored
// in place of the library, the cloud backup dialog, and the cloud backup
// status that the account strip's backup line follows.

#include "backup/library_snapshot_service.h"
#include "backup/remote_backup_store.h"
#include "backup/snapshot_scratch_space.h"
#include "band/band_manager.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/listen_while_alive.h"
#include "core/log.h"
#include "import/tour_library.h"
#include "menu/keyboard_dialogs.h"
#include "repositories/repositories.h"
#include "screens/backup/cloud_backup_dialog.h"
#include "screens/band_hub/band_screen.h"
#include "sync/cloud_launch_guard.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/plain_text.h"
#include "ui/widgets/message_bar_host.h"

#include <QGuiApplication>
#include <QLabel>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// Runs the hub's backup work as coroutines that can outlast the screen, so they hold it through a
// QPointer and look at it again after a wait. Backup and restore catch their failures, report the
// outcome in the message bar and give the focus back to the list. The cloud status in state_
// belongs to one account at a time; account changes, automatic backups, the launch guard and the
// app's return to the foreground lead to refreshBackupStatus. A generation counter there decides
// which request may still write, and a timer marks a slow one as timed out.
const QString kBackupFailed = u"Backup failed"_s;
const QString kRestoreFailed = u"Restore failed"_s;
const QString kScratchPrefix = u"quorvella-local-backup-"_s;
// CloudBackupSignInRequired is asked again after 1, 2 and 4 s.
constexpr int kSignInRetries = 3;

bool guardPaused(const BandScreenInputs& inputs) {
  return inputs.launchGuard && inputs.launchGuard->state() == CloudGuardState::paused;
}

void tell(const QPointer<MessageBarHost>& messages, const QString& text) {
  if (messages) messages->showMessage(text);
}

// Writes the snapshot into the workspace file and, while the hub is open,
// offers that file to save: the workspace goes only once the copy is made.
QCoro::Task<std::optional<QString>> writeAndOffer(QPointer<BandScreen> hub,
                                                  std::shared_ptr<LibrarySnapshotService> snapshots, QString path) {
  auto writing = snapshots->backupTo(path);
  co_await std::move(writing);
  // The save dialog needs a living parent. A hub that has closed yields a null result, for which
  // backupLibrary shows no message.
  if (!hub) co_return std::nullopt;
  const SaveSourceFile source{path};
  auto saving = saveFile(hub, source, u"Backup library"_s, snapshots->suggestedBackupFilename());
  std::optional<QString> saved = co_await std::move(saving);
  co_return saved;
}

// Reconciling waits for the restore, since the active band may be absent from the tables just
// brought in. A throw from either step reaches restoreLibrary.
QCoro::Task<LibraryRestoreResult> restoreAndReconcile(std::shared_ptr<LibrarySnapshotService> snapshots,
                                                      std::shared_ptr<BandManager> bandManager, QString path) {
  if (!snapshots) throw StateError(u"Library snapshots are not available"_s);
  auto restoring = snapshots->restoreFrom(path);
  const LibraryRestoreResult result = co_await std::move(restoring);
  if (bandManager) {
    auto reconciling = bandManager->reconcileActiveBandAfterRestore();
    co_await std::move(reconciling);
  }
  co_return result;
}

// The sample and tour bands' logos may be gone with the files the backup
// did not carry; a failure here leaves the restore as it was.
QCoro::Task<> backfillLogosAfterRestore(std::shared_ptr<const Repositories> repositories) {
  if (!repositories) co_return;
  // Failures end here, so restoreLibrary can await this outside its own try block and still report
  // success.
  try {
    auto writing = backfillBundledBandLogos(*repositories);
    co_await std::move(writing);
  } catch (...) {
    debugLog(u"backfillBundledBandLogos failed after restore: "_s + describeException(std::current_exception()));
  }
}

}  // namespace

// An action that is already set is kept, so a caller's own hook wins over the default. Call this
// once per hub: a second call would connect the listeners below again and run them twice for one
// change.
void BandScreen::wireBackupActions() {
  QPointer<BandScreen> self(this);
  // The label is captured as a bare pointer and read when the action runs, so it must be a string
  // literal or something that lives as long.
  auto start = [self](const char* what, QCoro::Task<> (BandScreen::*work)()) {
    return [self, what, work] {
      if (self) runDetached(self, QString::fromLatin1(what), (self->*work)());
    };
  };
  if (!actions_.backupLibrary) actions_.backupLibrary = start("band hub backup", &BandScreen::backupLibrary);
  if (!actions_.restoreLibrary) actions_.restoreLibrary = start("band hub restore", &BandScreen::restoreLibrary);
  if (!actions_.openCloudBackup)
    actions_.openCloudBackup = start("band hub cloud backup", &BandScreen::openCloudBackup);

  if (inputs_.auth) {
    // Should the stream repeat the account taken here, maybeRefreshBackupStatus sees an unchanged
    // uid and does nothing.
    maybeRefreshBackupStatus(inputs_.auth->currentUser());
    listenWhileAlive<std::optional<AuthUser>>(
        this, inputs_.auth->authStateChanges(),
        [this](const std::optional<AuthUser>& user) { maybeRefreshBackupStatus(user); });
  }
  if (inputs_.cloudBackup) {
    listenWhileAlive<QString>(this, inputs_.cloudBackup->automaticBackupCompleted(), [this](const QString& uid) {
      if (state_.backupStatusUid == uid) runDetached(this, u"band hub backup status"_s, refreshBackupStatus(uid));
    });
  }
  if (inputs_.launchGuard) {
    connect(inputs_.launchGuard.get(), &CloudLaunchGuard::changed, this, [this] {
      redrawBackupLine();
      // refreshBackupStatus returns at once while the guard is paused, so an account set during a
      // pause has no status yet. This fetches it when the pause ends, unless one is loaded or a
      // request is running.
      if (!guardPaused(inputs_) && state_.backupStatusUid && !state_.backupStatusLoaded && !state_.backupStatusFetching)
        runDetached(this, u"band hub backup status"_s, refreshBackupStatus(*state_.backupStatusUid));
    });
  }
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) refreshBackupStatusOnResume();
  });
}

OneShotTimers& BandScreen::backupTimers() const { return timers_ ? *timers_ : systemTimers(); }

void BandScreen::redrawBackupLine() {
  // Not before the constructor built the strip's host.
  if (content_) refreshAccountStrip();
}

QCoro::Task<> BandScreen::backupLibrary() {
  QPointer<BandScreen> self(this);
  // Looked up before the first suspension, because the outcome is still told when the hub has
  // closed and its members can no longer be used.
  const QPointer<MessageBarHost> messages = MessageBarHost::of(this);
  const std::shared_ptr<LibrarySnapshotService> snapshots = inputs_.snapshots;
  std::optional<QString> saved;
  std::exception_ptr failure;
  try {
    if (!snapshots) throw StateError(u"Library snapshots are not available"_s);
    SnapshotScratchSpace scratch;
    // An ordinary lambda that hands its captures to writeAndOffer as arguments. The coroutine
    // frame then owns them; a coroutine lambda would read them from its closure, which might be
    // gone when it resumes.
    std::function<QCoro::Task<std::optional<QString>>(QString)> action = [self, snapshots](QString path) {
      return writeAndOffer(self, snapshots, std::move(path));
    };
    auto working = scratch.use<std::optional<QString>>(kScratchPrefix, std::move(action));
    saved = co_await std::move(working);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    tell(messages, bandHubFailureMessage(kBackupFailed, failure, stackTextOf(failure)));
  } else if (saved) {
    const QUrl location(*saved);
    tell(messages,
         location.isLocalFile() ? u"Library backup saved to "_s + location.toLocalFile() : u"Library backup saved."_s);
  }
  if (self) self->restoreListFocus();
}

QCoro::Task<> BandScreen::restoreLibrary() {
  QPointer<BandScreen> self(this);
  const QPointer<MessageBarHost> messages = MessageBarHost::of(this);
  const std::shared_ptr<LibrarySnapshotService> snapshots = inputs_.snapshots;
  const std::shared_ptr<BandManager> bandManager = inputs_.bandManager;
  const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  auto picking = pickFile(this, u"Restore library from backup"_s, FileTypeFilter::custom, {u"sqlite"_s});
  const std::optional<PickedFile> picked = co_await std::move(picking);
  if (!picked || picked->path.isEmpty() || !self) {
    if (self) self->restoreListFocus();
    co_return;
  }
  auto checking = canReadPickedFile(self, *picked);
  const bool readable = co_await std::move(checking);
  if (!readable || !self) {
    if (self) self->restoreListFocus();
    co_return;
  }
  std::vector<QWidget*> points{plainLabel(u"This replaces your current local library with the selected backup."_s),
                               plainLabel(u"A safety copy of your current library is saved first."_s),
                               plainLabel(u"This device-only action is not synced."_s)};
  DestructiveConfirmOptions options;
  options.secondConfirmBody = u"A safety copy of your current library is saved first, so this can be reversed."_s;
  auto asking =
      showDestructiveConfirmDialog(self, std::move(points), u"Restore"_s, u"Restore library from backup?"_s, options);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self) {
    if (self) self->restoreListFocus();
    co_return;
  }
  // Nothing is stopped first: sync, the players and the other screens see
  // the restored tables through their watched queries.
  std::optional<LibraryRestoreResult> result;
  std::exception_ptr failure;
  try {
    auto restoring = restoreAndReconcile(snapshots, bandManager, picked->path);
    result = co_await std::move(restoring);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    tell(messages, bandHubFailureMessage(kRestoreFailed, failure, stackTextOf(failure)));
  } else {
    // Uses the copied repositories, so the logos are filled in even if the hub closed during the
    // restore. result holds a value in this branch, as a restore that did not throw has assigned
    // it.
    auto backfilling = backfillLogosAfterRestore(repositories);
    co_await std::move(backfilling);
    QString text = u"Library restored. Safety copy saved to "_s + result->safetyCopyPath + u"."_s;
    if (result->missingFilePayloads)
      text += u" Some PDF charts or artwork attachments could not be restored from this backup."_s;
    tell(messages, text);
  }
  if (self) self->restoreListFocus();
}

QCoro::Task<> BandScreen::openCloudBackup() {
  if (!inputs_.cloudBackup || !state_.user) co_return;
  QPointer<BandScreen> self(this);
  const QString uid = state_.user->uid;
  std::exception_ptr failure;
  try {
    auto showing = showCloudBackupDialog(this, inputs_.cloudBackup, uid);
    co_await std::move(showing);
  } catch (...) {
    failure = std::current_exception();
  }
  // The status is read again whether or not the dialog failed, as the cloud copy may have changed
  // meanwhile. The failure is rethrown last so that it skips neither this nor the focus.
  if (self) {
    runDetached(self, u"band hub backup status"_s, self->refreshBackupStatus(uid));
    self->restoreListFocus();
  }
  if (failure) std::rethrow_exception(failure);
}

// Moves the shown status to another account, with an anonymous user counting as none. For a change
// from a to b, the fetch deadline of a is cleared, its status is wiped and the generation goes up,
// so an answer still on its way for a is discarded. The same account again changes nothing, which
// keeps a loaded status.
void BandScreen::maybeRefreshBackupStatus(const std::optional<AuthUser>& user) {
  const std::optional<QString> target = user && !user->isAnonymous ? std::optional<QString>(user->uid) : std::nullopt;
  if (target == state_.backupStatusUid) return;
  if (state_.backupStatusUid && inputs_.cloudBackup)
    inputs_.cloudBackup->clearStatusFetchDeadline(*state_.backupStatusUid);
  ++state_.backupStatusGeneration;
  state_.backupStatusFetching = false;
  state_.backupStatusUid = target;
  state_.backupStatus.reset();
  state_.backupStatusFetchedAt.reset();
  state_.backupStatusLoaded = false;
  backupStatusTimeoutTimer_.reset();
  state_.backupStatusTimedOut = false;
  if (target) runDetached(this, u"band hub backup status"_s, refreshBackupStatus(*target));
}

// Fetches the status of one account. Each start takes a new generation, so the answer of an older
// request no longer counts. A failure leaves the earlier status in place and is only logged.
QCoro::Task<> BandScreen::refreshBackupStatus(QString uid) {
  const std::shared_ptr<CloudBackupService> service = inputs_.cloudBackup;
  if (!service || guardPaused(inputs_)) co_return;
  QPointer<BandScreen> self(this);
  OneShotTimers& timers = backupTimers();
  const quint64 generation = ++state_.backupStatusGeneration;
  state_.backupStatusFetching = true;
  armBackupStatusTimeoutTimer(uid, service->statusFetchDeadlineStart(uid));
  for (int attempt = 0; self; ++attempt) {
    if (self->state_.backupStatusUid != uid || self->state_.backupStatusGeneration != generation ||
        guardPaused(self->inputs_))
      break;
    std::optional<CloudBackupStatus> status;
    std::exception_ptr failure;
    try {
      auto asking = service->status(uid);
      status = co_await std::move(asking);
    } catch (...) {
      // C++ allows no co_await in a catch handler, so the exception is stored and the pause before
      // a retry is awaited outside.
      failure = std::current_exception();
    }
    if (failure) {
      bool signInRequired = false;
      try {
        std::rethrow_exception(failure);
      } catch (const CloudBackupSignInRequired&) {
        signInRequired = true;
      } catch (...) {
      }
      // The wait is 1 << attempt seconds: attempts 0, 1 and 2 wait 1, 2 and 4 s, and attempt 3
      // falls through to the log, which makes four requests at most. After a wait the loop head
      // checks the hub, account, generation and guard again.
      if (signInRequired && attempt < kSignInRetries) {
        auto waiting = pauseOn(timers, std::chrono::seconds(1 << attempt));
        co_await std::move(waiting);
        continue;
      }
      debugLog(u"Band Hub backup status refresh failed: "_s + describeException(failure));
      break;
    }
    if (!self || self->state_.backupStatusUid != uid || self->state_.backupStatusGeneration != generation) break;
    self->state_.backupStatusFetchedAt = appClock().nowUtc();
    self->state_.backupStatus = std::move(status);
    self->state_.backupStatusLoaded = true;
    self->state_.backupStatusTimedOut = false;
    self->redrawBackupLine();
    break;
  }
  // Only the newest request may end the fetching state. If a superseded one did so, a resume could
  // start another fetch beside the running one.
  if (self && self->state_.backupStatusGeneration == generation) {
    self->state_.backupStatusFetching = false;
    service->clearStatusFetchDeadline(uid);
  }
}

// The time left is counted from the given start, not from now: with a limit of 10 s and a start 4
// s ago, 6 s remain. At zero or less the status counts as timed out at once and no timer starts.
// The fetch itself goes on either way.
void BandScreen::armBackupStatusTimeoutTimer(const QString& uid, const QDateTime& start) {
  backupStatusTimeoutTimer_.reset();
  const std::chrono::milliseconds remaining = std::chrono::milliseconds(inputs_.limits.backupStatusTimeout) -
                                              std::chrono::milliseconds(start.msecsTo(appClock().nowUtc()));
  if (remaining <= std::chrono::milliseconds::zero()) {
    state_.backupStatusTimedOut = true;
    redrawBackupLine();
    return;
  }
  state_.backupStatusTimedOut = false;
  QPointer<BandScreen> self(this);
  backupStatusTimeoutTimer_ = backupTimers().start(remaining, [self, uid] {
    if (!self || self->state_.backupStatusUid != uid) return;
    self->state_.backupStatusTimedOut = true;
    self->redrawBackupLine();
  });
}

void BandScreen::refreshBackupStatusOnResume() {
  if (!state_.backupStatusUid || state_.backupStatusFetching) return;
  // The time is set only by a successful fetch. With none yet the age test is skipped, so a failed
  // first fetch is tried again on the next activation; a status younger than the interval is kept.
  if (state_.backupStatusFetchedAt && state_.backupStatusFetchedAt->msecsTo(appClock().nowUtc()) <
                                          std::chrono::milliseconds(inputs_.limits.backupStatusRefreshInterval).count())
    return;
  runDetached(this, u"band hub backup status"_s, refreshBackupStatus(*state_.backupStatusUid));
}

}  // namespace qv
