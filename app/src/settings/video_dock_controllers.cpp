#include "settings/video_dock_controllers.h"

#include "settings/preference_writes.h"
#include "settings/shared_preferences.h"

namespace qv {

namespace {

QString sizeKey() { return QStringLiteral("video_dock_size"); }
QString xKey() { return QStringLiteral("video_dock_position_x"); }
QString yKey() { return QStringLiteral("video_dock_position_y"); }

VideoSizePreset nextPreset(VideoSizePreset preset) {
  switch (preset) {
    case VideoSizePreset::small: return VideoSizePreset::medium;
    case VideoSizePreset::medium: return VideoSizePreset::large;
    case VideoSizePreset::large: return VideoSizePreset::small;
  }
  return VideoSizePreset::large;
}

QCoro::Task<bool> storePosition(VideoDockPosition position) {
  const bool xWritten = co_await storePreferenceDouble(xKey(), position.x);
  const bool yWritten = co_await storePreferenceDouble(yKey(), position.y);
  co_return xWritten&& yWritten;
}

}  // namespace

QCoro::Task<std::unique_ptr<VideoSizeController>> VideoSizeController::load() {
  SharedPreferences* preferences = co_await SharedPreferences::getInstance();
  const VideoSizePreset preset =
      videoSizePresetNamed(preferences->getString(sizeKey())).value_or(VideoSizePreset::large);
  co_return std::make_unique<VideoSizeController>(preset);
}

QCoro::Task<bool> VideoSizeController::cycle() {
  const VideoSizePreset next = nextPreset(value());
  publish(next);
  return storePreferenceString(sizeKey(), valueName(next));
}

QCoro::Task<std::unique_ptr<VideoPositionController>> VideoPositionController::load() {
  SharedPreferences* preferences = co_await SharedPreferences::getInstance();
  const std::optional<double> x = preferences->getDouble(xKey());
  const std::optional<double> y = preferences->getDouble(yKey());
  VideoDockPosition position;
  if (x && y) position = VideoDockPosition{*x, *y}.clamped();
  co_return std::make_unique<VideoPositionController>(position);
}

QCoro::Task<bool> VideoPositionController::setPosition(VideoDockPosition position) {
  const VideoDockPosition clamped = position.clamped();
  publish(clamped);
  return storePosition(clamped);
}

}  // namespace qv
