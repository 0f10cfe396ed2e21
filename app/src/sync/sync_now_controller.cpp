#include "sync/sync_now_controller.h"

namespace qv {
namespace {

quint64 nextInstallation() {
  static quint64 installations = 0;
  return ++installations;
}

}  // namespace

SyncNowHandler::SyncNowHandler(std::function<void()> run)
    : installation_(run ? nextInstallation() : 0), run_(std::move(run)) {}

void SyncNowController::setHandler(Handler handler) {
  if (handler == handler_) return;
  handler_ = std::move(handler);
  Q_EMIT changed();
}

void SyncNowController::syncNow() const {
  // Copied: the handler may replace itself while it runs.
  const Handler run = handler_;
  run();
}

}  // namespace qv
