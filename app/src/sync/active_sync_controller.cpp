/*
 * Forwards stop, resume, restart and quiesce requests to the handlers installed at that moment,
 * and tells listeners when a band's role or roster changed. The number from installHandlers has to
 * be given back to clearHandlers.
 */
#include "sync/active_sync_controller.h"

namespace qv {
namespace {

// Runs a copy of `handler` when set: a handler may replace the handlers
// while it runs.
template <class Handler, class... Args>
void runIfSet(const Handler& handler, const Args&... args) {
  if (Handler run = handler) run(args...);
}

}  // namespace

quint64 ActiveSyncController::installHandlers(ActiveSyncHandlers handlers) {
  handlers_ = std::move(handlers);
  return ++installation_;
}

void ActiveSyncController::clearHandlers(quint64 installation) {
  // With installation 2 in place, clearHandlers(1) ends here and the newer handlers stay.
  if (installation != installation_) return;
  handlers_ = {};
}

void ActiveSyncController::stopActiveBand(const QString& bandId) const { runIfSet(handlers_.stopActiveBand, bandId); }

void ActiveSyncController::resumeActiveBand(const QString& bandId) const {
  runIfSet(handlers_.resumeActiveBand, bandId);
}

void ActiveSyncController::resumeCurrentEngines() const { runIfSet(handlers_.resumeCurrentEngines); }

void ActiveSyncController::restartOwnRoleListener(const QString& bandId) {
  runIfSet(handlers_.restartOwnRoleListener, bandId);
  // Set before the signal, which carries no band: listeners read changedBandId.
  changedBandId_ = bandId;
  Q_EMIT changed();
}

void ActiveSyncController::invalidateRosterCache(const QString& bandId) {
  changedBandId_ = bandId;
  Q_EMIT changed();
}

QCoro::Task<> ActiveSyncController::quiesceActiveBand() const {
  // The copy keeps the callable alive while its task is awaited, even if the handlers are replaced
  // meanwhile.
  const std::function<QCoro::Task<>()> quiesce = handlers_.quiesceActiveBand;
  if (!quiesce) co_return;
  auto quiescing = quiesce();
  co_await quiescing;
}

}  // namespace qv
