#pragma once

// The text styles of dialog bodies. Pure values; any thread.

#include "ui/theme/color_scheme.h"
#include "ui/theme/text_styles.h"

namespace qv {

// 13 in on-surface-variant (on-surface when the scheme has none).
TextStyle dialogBodyStyle(const ColorScheme& scheme);
// 13 at weight 600 in on-surface.
TextStyle dialogEmphasisStyle(const ColorScheme& scheme);
// 12 in on-surface-variant (on-surface when the scheme has none).
TextStyle dialogCaptionStyle(const ColorScheme& scheme);

}  // namespace qv
