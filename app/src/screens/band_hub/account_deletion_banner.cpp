// The hub's side of an accepted account deletion: the banner above the
// body, the status polls, erasing the library left on the device,
// dismissing, dropping another account's banner, and the recovery of a
// stored request when the hub opens.

#include "screens/band_hub/account_deletion_banner.h"

#include "account/account_deletion_service.h"
#include "account/erase_local_library.h"
#include "band/band_manager.h"
#include "core/background_task.h"
#include "core/log.h"
#include "menu/keyboard_dialogs.h"
#include "records/local_identity.h"
#include "screens/band_hub/band_screen.h"
#include "ui/foundation/plain_text.h"
#include "ui/widgets/message_bar_host.h"

#include <qcoro/qcorofuture.h>
#include <QLabel>
#include <QPromise>
#include <QVBoxLayout>

namespace qv {

namespace {

// Runs `task`, then marks the recovery done however it ended.
QCoro::Task<> finishing(QCoro::Task<> task, std::shared_ptr<QPromise<void>> finished) {
  // The failure is kept until after finish(), because a deleteAccount() waiting on this future
  // must go on even when the recovery failed. The rethrow then still hands the error to
  // runDetached().
  std::exception_ptr failure;
  try {
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  finished->finish();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

QWidget* BandScreen::buildDeletionBannerHost() {
  // The host starts empty and hidden; refreshDeletionBanner() puts the banner into its layout and
  // shows it while there is a request.
  deletionBannerHost_ = new QWidget;
  deletionBannerHost_->setObjectName(QStringLiteral("band-hub-deletion-banner"));
  auto* fill = new QVBoxLayout(deletionBannerHost_);
  fill->setContentsMargins(0, 0, 0, 0);
  deletionBannerHost_->hide();
  return deletionBannerHost_;
}

AccountDeletionBanner* BandScreen::deletionBanner() const { return deletionBanner_.data(); }

// Brings the banner in line with state_ and does nothing before the host is built. The inputs are
// a snapshot, busy() included, so a change to one of these values shows after another call.
void BandScreen::refreshDeletionBanner() {
  if (!deletionBannerHost_) return;
  if (!state_.deletionRequest) {
    // The banner may be the sender of the click that removed it.
    if (deletionBanner_) deletionBanner_->deleteLater();
    // Cleared at once, so that a request arriving before the deferred delete gets a new banner
    // instead of feeding the one about to go.
    deletionBanner_ = nullptr;
    deletionBannerHost_->hide();
    return;
  }
  QPointer<BandScreen> self(this);
  // A copy, because the dismiss callback below carries the request along and
  // dismissDeletionBanner() empties the one in state_.
  const AccountDeletionRequest request = *state_.deletionRequest;
  AccountDeletionBannerInputs in;
  in.stage = request.stage;
  in.localDataErased = state_.localDataErased;
  in.busy = busy();
  // With the library erased, onErase stays empty, which is how the banner knows to drop the
  // button.
  if (!state_.localDataErased) {
    in.onErase = [self] {
      if (self) runDetached(self, QStringLiteral("band hub erase local data"), self->eraseLocalData());
    };
  }
  in.onDismiss = [self, request] {
    if (self) self->dismissDeletionBanner(request);
  };
  if (deletionBanner_) {
    // The existing widget is updated in place, so a status poll does not rebuild it.
    deletionBanner_->setInputs(std::move(in));
  } else {
    deletionBanner_ = new AccountDeletionBanner(std::move(in), deletionBannerHost_);
    deletionBannerHost_->layout()->addWidget(deletionBanner_);
  }
  deletionBannerHost_->show();
}

void BandScreen::showDeletionRequest(AccountDeletionRequest request) {
  // Read before the next line moves the request away.
  state_.localDataErased = request.localDataErased;
  state_.deletionRequest = std::move(request);
  refreshDeletionBanner();
  // Returns at once unless the stage is requested, so a completed request can come through here
  // too.
  runDetached(this, QStringLiteral("band hub deletion status"), pollDeletionStatus());
}

// Takes the banner down first, then lets the service discard a request that still awaited the
// erase choice. It reads state_.accountDeletion directly, as accountDeletionService() could create
// a service or throw here.
void BandScreen::dismissDeletionBanner(AccountDeletionRequest request) {
  state_.deletionRequest.reset();
  refreshDeletionBanner();
  if (!request.awaitingEraseChoice() || !state_.accountDeletion) return;
  std::shared_ptr<AccountDeletionService> service = state_.accountDeletion;
  runDetached(QStringLiteral("band hub deletion discard"), service->discard());
}

// Follows a request at stage requested until the service settles it. pollingDeletion keeps a
// second loop from starting while one runs, for instance when showDeletionRequest() is called
// twice.
QCoro::Task<> BandScreen::pollDeletionStatus() {
  if (state_.pollingDeletion || !state_.deletionRequest ||
      state_.deletionRequest->stage != AccountDeletionStage::requested)
    co_return;
  QPointer<BandScreen> self(this);
  const std::shared_ptr<AccountDeletionService> service = accountDeletionService();
  state_.pollingDeletion = true;
  std::exception_ptr failure;
  try {
    QCoro::Task<> polling = service->pollUntilSettled(
        *state_.deletionRequest, [self] { return !self.isNull(); },
        [self](std::optional<AccountDeletionRequest> update) {
          if (!self) return;
          // An empty update clears the request, and the refresh then removes the banner.
          self->state_.deletionRequest = std::move(update);
          self->refreshDeletionBanner();
        });
    co_await std::move(polling);
  } catch (...) {
    failure = std::current_exception();
  }
  // Reset before the rethrow; otherwise a failed poll would block later ones for the life of this
  // hub.
  if (self) self->state_.pollingDeletion = false;
  if (failure) std::rethrow_exception(failure);
}

// Confirms, erases, then records the erasure. The hub can close or the banner be dismissed during
// a wait, so both are checked again after the dialog and after the erase.
QCoro::Task<> BandScreen::eraseLocalData() {
  if (!state_.deletionRequest || state_.localDataErased || !inputs_.repositories) co_return;
  QPointer<BandScreen> self(this);
  std::vector<QWidget*> points;
  for (const QString& point : {QStringLiteral("Removes every band, chart and setlist stored on this device."),
                               QStringLiteral("Skips Trash - nothing can be restored afterwards."),
                               QStringLiteral("Your account deletion is unaffected either way.")})
    points.push_back(plainLabel(point));
  DestructiveConfirmOptions options;
  options.enterCancelsFinalStep = true;
  const QString title = QStringLiteral("Erase local data");
  const bool confirmed = co_await showDestructiveConfirmDialog(this, std::move(points), QStringLiteral("Erase"), title,
                                                               std::move(options));
  if (!confirmed || !self || !self->state_.deletionRequest) co_return;
  // The action owns copies of the ids and the repositories, so it does not reach back into the hub
  // while it erases.
  const QStringList retired = self->state_.deletionRequest->retiredBandIds;
  const std::shared_ptr<const Repositories> repositories = self->inputs_.repositories;
  std::function<QCoro::Task<>()> action = [retired, repositories] {
    return eraseLocalLibrary(retired, *repositories, LocalIdentity::instance());
  };
  const bool erased =
      co_await self->runner_.run(std::move(action), QStringLiteral("Couldn't erase local data"), std::nullopt);
  if (!erased || !self || !self->state_.deletionRequest) co_return;
  const std::shared_ptr<AccountDeletionService> service = self->accountDeletionService();
  // Recorded with the service before state_ changes: if this throws, localDataErased stays false
  // and the erase button remains.
  const AccountDeletionRequest marked = co_await service->markLocalDataErased(*self->state_.deletionRequest);
  if (!self) co_return;
  self->state_.deletionRequest = marked;
  self->state_.localDataErased = true;
  self->refreshDeletionBanner();
}

void BandScreen::startDeletionRestore(QCoro::Task<> cloudBootstrap) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  // The future is published before the recovery starts, so deleteAccount() can find it and wait.
  state_.deletionRestore = done->future();
  QCoro::Task<> restoring = restoreDeletionRequest(std::move(cloudBootstrap));
  runDetached(this, QStringLiteral("band hub deletion recovery"), finishing(std::move(restoring), std::move(done)));
}

QCoro::Task<> BandScreen::restoreDeletionRequest(QCoro::Task<> cloudBootstrap) {
  QPointer<BandScreen> self(this);
  try {
    co_await std::move(cloudBootstrap);
  } catch (...) {
    // A failed bootstrap is logged and not passed on; whether recovery goes ahead depends on the
    // band service check that follows.
    debugLog(QStringLiteral("band hub cloud bootstrap failed: ") + describeException(std::current_exception()));
  }
  // Without a band service accountDeletionService() would throw, so there is nothing to recover
  // with.
  if (!self || !self->inputs_.bandManager || !self->inputs_.bandManager->bandService()) co_return;
  const std::shared_ptr<AccountDeletionService> service = self->accountDeletionService();
  const std::optional<AccountDeletionRequest> recovered = co_await service->recover();
  if (recovered && self) self->showDeletionRequest(*recovered);
}

// Drops the banner when a different account signs in: a request of uid "a" goes when user "b"
// appears. It stays while nobody is signed in, which is the normal state after an accepted
// deletion, and when the request has no uid to compare.
void BandScreen::maybeClearStaleDeletionBanner(const std::optional<AuthUser>& user) {
  if (!state_.deletionRequest || !user || !state_.deletionRequest->uid || *state_.deletionRequest->uid == user->uid)
    return;
  const AccountDeletionRequest stale = *state_.deletionRequest;
  dismissDeletionBanner(stale);
}

}  // namespace qv
