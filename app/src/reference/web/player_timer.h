#pragma once

#include "keyboard/one_shot_timers.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace qv {

// One restartable one-shot timer of a player. Its handler runs on a later
// turn of the event loop, so that it may restart or cancel this timer; a
// cancel or restart in between drops the pending run. UI thread.
class PlayerTimer {
 public:
  explicit PlayerTimer(OneShotTimers& timers) : timers_(timers) {}
  // Cancels a running one first.
  void start(std::chrono::milliseconds delay, std::function<void()> fire);
  void cancel();
  bool running() const { return handle_ != nullptr; }

 private:
  OneShotTimers& timers_;
  QObject context_;
  std::unique_ptr<OneShotTimer> handle_;
  quint64 serial_ = 0;
};

}  // namespace qv
