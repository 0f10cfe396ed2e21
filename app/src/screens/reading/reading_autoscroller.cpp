/*
 * Builds one ChartAutoscroller out of the parts stored by the constructor. The first get() makes
 * and connects it; later calls hand back the same object, so the ticker factory runs for the first
 * call only.
 */
#include "screens/reading/reading_autoscroller.h"

#include <QGuiApplication>
#include <QScreen>
#include <optional>
#include <utility>

namespace qv {

ReadingAutoscroller::ReadingAutoscroller(AutoscrollScrollPosition& position, const SettingsRepository& settings,
                                         std::function<std::unique_ptr<FrameTicker>()> makeTicker,
                                         OneShotTimers& timers, QObject* owner,
                                         std::function<void()> onTransportChanged)
    : position_(position),
      settings_(settings),
      makeTicker_(std::move(makeTicker)),
      timers_(timers),
      owner_(owner),
      onTransportChanged_(std::move(onTransportChanged)) {}

ReadingAutoscroller::~ReadingAutoscroller() = default;

ChartAutoscroller& ReadingAutoscroller::get() {
  if (made_) return *made_;
  std::optional<double> ratio;
  // Without a primary screen the ratio stays empty instead of a guessed 1.
  if (const QScreen* primary = QGuiApplication::primaryScreen()) ratio = primary->devicePixelRatio();
  made_ = std::make_unique<ChartAutoscroller>(position_, settings_, makeTicker_(), timers_, std::function<void()>{},
                                              ratio, owner_);
  // The callback is copied into the connection, with owner_ as its context, so it stops when the
  // owner goes.
  QObject::connect(made_.get(), &ChartAutoscroller::transportChanged, owner_,
                   [callback = onTransportChanged_] { callback(); });
  return *made_;
}

}  // namespace qv
