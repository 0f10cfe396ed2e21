/*
 * Loads the docked video's size and position into controllers and writes each change back. The
 * static loads await the preferences, fall back to defaults and hand the source on to the new
 * controller. A change is published first and stored afterwards, so listeners need not wait for
 * the file, and the returned task tells whether the write succeeded.
 */
#include "settings/video_dock_controllers.h"

#include "settings/preference_writes.h"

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
  // Reached only by a value outside the three presets.
  return VideoSizePreset::large;
}

QCoro::Task<bool> storePosition(PreferencesSource preferences, VideoDockPosition position) {
  const bool xWritten = co_await storePreferenceDouble(preferences, xKey(), position.x);
  // Written even when x returned false, so a false result can leave one coordinate new and the
  // other old.
  const bool yWritten = co_await storePreferenceDouble(preferences, yKey(), position.y);
  co_return xWritten&& yWritten;
}

}  // namespace

QCoro::Task<std::unique_ptr<VideoSizeController>> VideoSizeController::load(PreferencesSource preferences) {
  SharedPreferences* loaded = co_await preferences();
  const VideoSizePreset preset = videoSizePresetNamed(loaded->getString(sizeKey())).value_or(VideoSizePreset::large);
  co_return std::make_unique<VideoSizeController>(preset, std::move(preferences));
}

QCoro::Task<bool> VideoSizeController::cycle() {
  const VideoSizePreset next = nextPreset(value());
  publish(next);
  return storePreferenceString(preferences_, sizeKey(), valueName(next));
}

QCoro::Task<std::unique_ptr<VideoPositionController>> VideoPositionController::load(PreferencesSource preferences) {
  SharedPreferences* loaded = co_await preferences();
  const std::optional<double> x = loaded->getDouble(xKey());
  const std::optional<double> y = loaded->getDouble(yKey());
  VideoDockPosition position;
  // One coordinate alone is ignored: a stored x of 0.3 without a y leaves the default (1, 1).
  if (x && y) position = VideoDockPosition{*x, *y}.clamped();
  co_return std::make_unique<VideoPositionController>(position, std::move(preferences));
}

QCoro::Task<bool> VideoPositionController::setPosition(VideoDockPosition position) {
  const VideoDockPosition clamped = position.clamped();
  publish(clamped);
  return storePosition(preferences_, clamped);
}

}  // namespace qv
