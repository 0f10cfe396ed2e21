/*
 * Tells a current run from a stale one by serial: a run queued under serial 4 does nothing once a
 * restart has made it 5.
 */
#include "reference/web/player_timer.h"

namespace qv {

void PlayerTimer::start(std::chrono::milliseconds delay, std::function<void()> fire) {
  cancel();
  const quint64 serial = serial_;
  handle_ = timers_.start(delay, [this, serial, fire = std::move(fire)] {
    QMetaObject::invokeMethod(
        &context_,
        [this, serial, fire] {
          if (serial != serial_ || !handle_) return;
          // Cleared before fire, so running() is false inside the handler and a timer it starts is
          // not wiped afterwards.
          handle_.reset();
          fire();
        },
        Qt::QueuedConnection);
  });
}

void PlayerTimer::cancel() {
  handle_.reset();
  ++serial_;
}

}  // namespace qv
