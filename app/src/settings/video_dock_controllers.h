#pragma once

// The docked video's size and position, kept in the device preferences
// ("video_dock_size", "video_dock_position_x", "video_dock_position_y").
//
// Thread: the UI thread. The controllers live for the process; each keeps
// the preferences source it was loaded from for its writes.

#include "settings/setting_controller.h"
#include "settings/shared_preferences.h"
#include "settings/video_dock_values.h"

#include <qcoro/qcorotask.h>
#include <memory>

namespace qv {

class VideoSizeController : public SettingController<VideoSizePreset> {
 public:
  VideoSizeController(VideoSizePreset value, PreferencesSource preferences)
      : SettingController(value), preferences_(std::move(preferences)) {}

  // "Video size initialization": the preset named by the stored text, large
  // otherwise. A failed preferences load reaches the caller.
  static QCoro::Task<std::unique_ptr<VideoSizeController>> load(PreferencesSource preferences);

  // Moves to the next preset (small, medium, large, small again), publishes
  // it and stores its name; true when the file was written.
  QCoro::Task<bool> cycle();

 private:
  PreferencesSource preferences_;
};

class VideoPositionController : public SettingController<VideoDockPosition> {
 public:
  VideoPositionController(VideoDockPosition value, PreferencesSource preferences)
      : SettingController(value), preferences_(std::move(preferences)) {}

  // "Video position initialization": both stored reals clamped to 0 to 1;
  // (1, 1) when either is absent. A failed preferences load reaches the
  // caller.
  static QCoro::Task<std::unique_ptr<VideoPositionController>> load(PreferencesSource preferences);

  // Clamps both coordinates, publishes the result (listeners hear of it only
  // when it differs), then stores x and then y, each write awaited; true
  // when both were written.
  QCoro::Task<bool> setPosition(VideoDockPosition position);
  // setPosition of (1, 1).
  QCoro::Task<bool> reset() { return setPosition(VideoDockPosition{}); }

 private:
  PreferencesSource preferences_;
};

}  // namespace qv
