/*
 * Maps each size preset to its stored name, label and two width fractions through one table, and
 * computes the docked video's pixel size from them. The lookups in both directions go through
 * kPresets, so a preset added to the enum needs a row there too.
 */
#include "settings/video_dock_values.h"

#include "settings/enum_table.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {

namespace {

struct PresetEntry {
  VideoSizePreset value;
  const char16_t* name;
  const char16_t* label;
  double wide;
  double narrow;
};

const std::array<PresetEntry, 3> kPresets = {{
    {VideoSizePreset::small, u"small", u"Small", 0.2, 0.45},
    {VideoSizePreset::medium, u"medium", u"Medium", 0.3, 0.65},
    {VideoSizePreset::large, u"large", u"Large", 0.42, 0.92},
}};

constexpr double kNarrowWidth = 400;
constexpr double kWideWidth = 600;

}  // namespace

QString valueName(VideoSizePreset preset) { return QStringView(entryOf(kPresets, preset).name).toString(); }

std::optional<VideoSizePreset> videoSizePresetNamed(const std::optional<QString>& text) {
  return valueNamed(kPresets, text);
}

QString labelOf(VideoSizePreset preset) { return QStringView(entryOf(kPresets, preset).label).toString(); }

double wideFractionOf(VideoSizePreset preset) { return entryOf(kPresets, preset).wide; }

double narrowFractionOf(VideoSizePreset preset) { return entryOf(kPresets, preset).narrow; }

QSize sizeIn(VideoSizePreset preset, QSizeF available) {
  const double w = available.width();
  const double fullWidth = std::min(w, available.height() * 16 / 9);
  const double narrow = narrowFractionOf(preset);
  const double wide = wideFractionOf(preset);
  // Large in an area 500 wide and 1000 high: full width 500, fraction 0.92 + (0.42 - 0.92) * 100 /
  // 200 = 0.67, so 335 wide and, from 188.44, 188 high.
  double fraction = narrow + (wide - narrow) * (w - kNarrowWidth) / (kWideWidth - kNarrowWidth);
  // Outside 400 to 600 the straight line would run past the two fractions, so these tests replace
  // its result.
  if (w <= kNarrowWidth) fraction = narrow;
  if (w >= kWideWidth) fraction = wide;
  const double width = std::round(std::max(0.0, fullWidth * fraction));
  return QSize(static_cast<int>(width), static_cast<int>(std::round(width * 9 / 16)));
}

VideoDockPosition VideoDockPosition::clamped() const { return {std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)}; }

}  // namespace qv
