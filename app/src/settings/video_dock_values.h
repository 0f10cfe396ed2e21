#pragma once

// The docked video's size presets and its position inside the area the mini
// player bar gives it. Pure; any thread.

#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

namespace qv {

// Stored by value name under the preference "video_dock_size".
enum class VideoSizePreset { small, medium, large };

QString valueName(VideoSizePreset preset);
std::optional<VideoSizePreset> videoSizePresetNamed(const std::optional<QString>& text);
// "Small", "Medium", "Large".
QString labelOf(VideoSizePreset preset);
// The share of the 16:9 width at 600 logical pixels of width or more, and
// at 400 or less.
double wideFractionOf(VideoSizePreset preset);
double narrowFractionOf(VideoSizePreset preset);

// The docked video's size in an area of `available` logical pixels: the
// largest 16:9 width that fits, times the preset's fraction (the narrow one
// up to 400 px of width, the wide one from 600 px, linear between), rounded
// half away from zero; the height is 9/16 of that width, rounded the same
// way. An area with a negative side gives 0 × 0.
QSize sizeIn(VideoSizePreset preset, QSizeF available);

// Relative coordinates of the docked video, each 0 to 1; (1, 1) is the
// bottom-right default.
struct VideoDockPosition {
  double x = 1;
  double y = 1;

  // Both coordinates clamped to 0 to 1.
  VideoDockPosition clamped() const;
  friend bool operator==(const VideoDockPosition&, const VideoDockPosition&) = default;
};

}  // namespace qv
