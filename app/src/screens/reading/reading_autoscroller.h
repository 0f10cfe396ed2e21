#pragma once

// The autoscroller of a reading screen, made on first use (most charts are
// read without it): over the screen's chart position, at the primary
// screen's pixel ratio when the position knows none, doing nothing at the
// bottom. Its play and speed changes call `onTransportChanged`.
//
// Thread: the UI thread.

#include "core/frame_ticker.h"
#include "keyboard/one_shot_timers.h"
#include "metronome/chart_autoscroller.h"

#include <QObject>
#include <functional>
#include <memory>

namespace qv {

class SettingsRepository;

class ReadingAutoscroller {
 public:
  // Everything is kept by reference but the ticker factory and the
  // callback; `owner` parents the autoscroller and scopes the callback.
  ReadingAutoscroller(AutoscrollScrollPosition& position, const SettingsRepository& settings,
                      std::function<std::unique_ptr<FrameTicker>()> makeTicker, OneShotTimers& timers, QObject* owner,
                      std::function<void()> onTransportChanged);
  ~ReadingAutoscroller();

  ChartAutoscroller& get();
  // Null until first used.
  ChartAutoscroller* made() const { return made_.get(); }

 private:
  AutoscrollScrollPosition& position_;
  const SettingsRepository& settings_;
  std::function<std::unique_ptr<FrameTicker>()> makeTicker_;
  OneShotTimers& timers_;
  QObject* owner_;
  std::function<void()> onTransportChanged_;
  std::unique_ptr<ChartAutoscroller> made_;
};

}  // namespace qv
