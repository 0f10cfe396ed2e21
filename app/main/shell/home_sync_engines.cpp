/*
 * Moves the sync engines from one band to the next and routes requests from outside to the current
 * set. serve() puts the old set on the retiring list, schedules its disposal, has the factory
 * build the new set and installs the handlers again. The handlers reach the engines through a weak
 * pointer to the shared Current record, and so do not keep it alive.
 */
#include "main/shell/home_sync_engines.h"

#include "sync/active_sync_controller.h"
#include "sync/band_sync_engines.h"
#include "sync/sync_now_controller.h"

namespace qv::detail {

namespace {

// Holds the engines while their cancellations finish, so that a disposal
// meanwhile does not free them under the wait.
QCoro::Task<> quiesce(std::shared_ptr<BandSyncEngines> engines) {
  if (!engines) co_return;
  QCoro::Task<> stopping = engines->stopAndAwaitCancels();
  co_await std::move(stopping);
}

void disposeAll(std::vector<std::shared_ptr<BandSyncEngines>>& engines) {
  // The list is emptied before the first dispose(), so that a call made meanwhile or later finds
  // nothing to dispose of twice.
  const std::vector<std::shared_ptr<BandSyncEngines>> taken = std::exchange(engines, {});
  for (const std::shared_ptr<BandSyncEngines>& each : taken) each->dispose();
}

}  // namespace

HomeSyncEngines::HomeSyncEngines(Factory factory, SyncNowController& syncNow, ActiveSyncController& activeSync,
                                 AfterFrame afterFrame)
    : factory_(std::move(factory)), syncNow_(syncNow), activeSync_(activeSync), afterFrame_(std::move(afterFrame)) {}

HomeSyncEngines::~HomeSyncEngines() {
  // The handlers go first, so that neither controller can reach engines that are being disposed
  // of.
  syncNow_.setHandler({});
  if (installation_) activeSync_.clearHandlers(*installation_);
  disposeAll(*retiring_);
  if (const std::shared_ptr<BandSyncEngines> engines = std::exchange(current_->engines, {})) engines->dispose();
}

void HomeSyncEngines::serve(const std::optional<QString>& target) {
  // A new object serves no band, so a first call without a target ends here and installs no
  // handlers.
  if (target == current_->bandId) return;
  if (std::shared_ptr<BandSyncEngines> old = std::exchange(current_->engines, {})) {
    // Switching from a to b to c within one frame puts a and b on the list and schedules two
    // actions: the first disposes of both, the second finds the list empty.
    retiring_->push_back(std::move(old));
    afterFrame_([retiring = retiring_] { disposeAll(*retiring); });
  }
  current_->bandId = target;
  if (target && factory_) current_->engines = std::shared_ptr<BandSyncEngines>(factory_(*target));
  installHandlers();
}

void HomeSyncEngines::installHandlers() {
  const std::weak_ptr<Current> weak = current_;
  // The engines of `bandId` when it is the band served now.
  const auto enginesOf = [weak](const QString& bandId) -> std::shared_ptr<BandSyncEngines> {
    const std::shared_ptr<Current> current = weak.lock();
    // A late request for band a, made after the switch to b, gets null and leaves the engines of b
    // alone.
    if (!current || current->bandId != bandId) return nullptr;
    return current->engines;
  };
  const auto currentEngines = [weak]() -> std::shared_ptr<BandSyncEngines> {
    const std::shared_ptr<Current> current = weak.lock();
    return current ? current->engines : nullptr;
  };
  // Sync-now has a handler only while there are engines; the handlers further down are installed
  // in either case and find null when there are none.
  if (current_->engines) {
    syncNow_.setHandler(SyncNowHandler([currentEngines] {
      if (const std::shared_ptr<BandSyncEngines> engines = currentEngines()) engines->syncNow();
    }));
  } else {
    syncNow_.setHandler({});
  }
  ActiveSyncHandlers handlers;
  handlers.stopActiveBand = [enginesOf](const QString& bandId) {
    if (const std::shared_ptr<BandSyncEngines> engines = enginesOf(bandId)) engines->stop();
  };
  handlers.resumeActiveBand = [enginesOf](const QString& bandId) {
    if (const std::shared_ptr<BandSyncEngines> engines = enginesOf(bandId)) engines->start();
  };
  handlers.resumeCurrentEngines = [currentEngines] {
    if (const std::shared_ptr<BandSyncEngines> engines = currentEngines()) engines->start();
  };
  handlers.restartOwnRoleListener = [enginesOf](const QString& bandId) {
    if (const std::shared_ptr<BandSyncEngines> engines = enginesOf(bandId)) engines->restartOwnRoleMirror();
  };
  handlers.quiesceActiveBand = [currentEngines] { return quiesce(currentEngines()); };
  installation_ = activeSync_.installHandlers(std::move(handlers));
}

}  // namespace qv::detail
