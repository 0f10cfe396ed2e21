#include "sync/sync_now_controller.h"

namespace qv {

void SyncNowController::setHandler(Handler handler) {
  if (!handler && !handler_) return;
  handler_ = std::move(handler);
  Q_EMIT changed();
}

void SyncNowController::syncNow() const {
  // Copied: the handler may replace itself while it runs.
  if (Handler run = handler_) run();
}

}  // namespace qv
