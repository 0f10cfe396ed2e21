/*
 * Runs the cloud work that follows a sign-in, an attended pass of the guard or a restore, as
 * coroutines that take one step at a time. The sign-in and attended passes share two helpers, so
 * in both the bootstrap is settled with the guard before a logo or artwork moves. Wherever more
 * work follows an await, the owner is checked again, since it may have gone while the coroutine
 * was suspended.
 */
#include "main/startup/cloud_passes.h"

#include "analytics/crash_reporting.h"
#include "art/sync/song_art_sync.h"
#include "backup/cloud_backup_service.h"
#include "band/band_logo_service.h"
#include "band/band_manager.h"
#include "sync/active_sync_controller.h"
#include "sync/cloud_launch_guard.h"
#include "sync/sync_now_controller.h"

// Throughout: a task is made in one statement and awaited in the next
// (docs/coroutines.md).

namespace qv {
namespace {

bool startupGone(const CloudPasses& passes) { return passes.owner.isNull(); }

// The bootstrap, reported settled however it ends; its failure goes on.
QCoro::Task<> bootstrapAndSettle(const CloudPasses& passes) {
  // Holds the error past the settled report, so the guard hears of a failed bootstrap too. If the
  // owner has gone meanwhile, the error is dropped along with the report.
  std::exception_ptr failure;
  if (passes.bandManager) {
    try {
      QCoro::Task<> bootstrapping = passes.bandManager->bootstrapFromCloud();
      co_await std::move(bootstrapping);
    } catch (...) {
      failure = std::current_exception();
    }
    if (startupGone(passes)) co_return;
  }
  if (passes.guard) passes.guard->reportBootstrapSettled();
  if (failure) std::rethrow_exception(failure);
}

// The reference stays valid because the calling pass keeps its own copy in its coroutine frame and
// awaits this task. An error in one transfer skips those after it.
QCoro::Task<> flushLogosAndArtwork(const CloudPasses& passes) {
  if (passes.bandLogos) {
    QCoro::Task<> logos = passes.bandLogos->flushPending();
    co_await std::move(logos);
    if (startupGone(passes)) co_return;
  }
  if (passes.songArtSync) {
    QCoro::Task<> flushing = passes.songArtSync->flushPending();
    co_await std::move(flushing);
    if (startupGone(passes)) co_return;
    QCoro::Task<> fetching = passes.songArtSync->fetchOwed();
    co_await std::move(fetching);
  }
}

bool attendedOrArmed(const CloudLaunchGuard& guard) { return guard.inAttendedPhase() || guard.isArmed(); }

}  // namespace

QCoro::Task<> onAuthState(CloudPasses passes, std::optional<AuthUser> user) {
  updateCrashReportingSignedIn(user.has_value());
  if (!user) {
    if (!passes.guard) co_return;
    QCoro::Task<> clearing = passes.guard->clearForSignOut();
    co_await std::move(clearing);
    co_return;
  }
  if (passes.guard) {
    QCoro::Task<bool> asking = passes.guard->mayRunUnattended(user->uid);
    const bool mayRun = co_await std::move(asking);
    if (!mayRun || startupGone(passes)) co_return;
    // With a backup service and a named user this pass leaves the backup unreported.
    if (!passes.cloudBackup || user->isAnonymous) passes.guard->reportBackupSettled();
  }
  QCoro::Task<> bootstrapping = bootstrapAndSettle(passes);
  co_await std::move(bootstrapping);
  if (startupGone(passes)) co_return;
  QCoro::Task<> transfers = flushLogosAndArtwork(passes);
  co_await std::move(transfers);
}

QCoro::Task<> attendedPass(CloudPasses passes) {
  // Read once, so the backup below uses this uid even if the sign-in changes during the awaits.
  const std::optional<AuthUser> user = passes.auth ? passes.auth->currentUser() : std::nullopt;
  if (!user || !passes.guard) co_return;
  QCoro::Task<> bootstrapping = bootstrapAndSettle(passes);
  co_await std::move(bootstrapping);
  if (startupGone(passes)) co_return;
  QCoro::Task<> transfers = flushLogosAndArtwork(passes);
  co_await std::move(transfers);
  if (startupGone(passes)) co_return;
  // Asked only now, after the awaits, as the guard's state may have changed during them.
  if (passes.activeSync && attendedOrArmed(*passes.guard)) passes.activeSync->resumeCurrentEngines();
  if (!passes.cloudBackup || user->isAnonymous) {
    passes.guard->reportBackupSettled();
    co_return;
  }
  std::exception_ptr failure;
  try {
    auto backingUp = passes.cloudBackup->backUpAutomatically(user->uid);
    co_await std::move(backingUp);
  } catch (...) {
    failure = std::current_exception();
  }
  if (startupGone(passes)) co_return;
  passes.guard->reportBackupSettled();
  if (failure) std::rethrow_exception(failure);
}

// Calls the bootstrap directly, so this action reports nothing to the guard, and a failed
// bootstrap ends it before the sync.
QCoro::Task<> afterRestore(CloudPasses passes) {
  if (passes.bandManager) {
    QCoro::Task<> bootstrapping = passes.bandManager->bootstrapFromCloud();
    co_await std::move(bootstrapping);
    if (startupGone(passes)) co_return;
  }
  if (passes.syncNow) passes.syncNow->syncNow();
  if (passes.songArtSync) {
    QCoro::Task<> fetching = passes.songArtSync->fetchOwed();
    co_await std::move(fetching);
  }
}

void onGuardChanged(const CloudPasses& passes) {
  if (passes.guard && passes.activeSync && attendedOrArmed(*passes.guard)) passes.activeSync->resumeCurrentEngines();
}

}  // namespace qv
