#pragma once

// Colour helpers the form controls share: the roles they read with the
// fallbacks their looks name when a scheme lacks one. Pure; any thread.

#include "ui/theme/color_scheme.h"
#include "ui/theme/text_styles.h"

#include <QColor>
#include <optional>

namespace qv {

inline QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(alpha);
  return color;
}

inline QColor orElse(const QColor& color, const QColor& fallback) { return color.isValid() ? color : fallback; }

// Outline-variant, else the on-background colour (on-surface here).
inline QColor outlineVariantOf(const ColorScheme& s) { return orElse(s.outlineVariant, s.onSurface); }

// On-surface-variant, else on-surface.
inline QColor onSurfaceVariantOf(const ColorScheme& s) { return orElse(s.onSurfaceVariant, s.onSurface); }

// The parts of a text style a caller sets over a control's own style.
struct TextStyleOverride {
  std::optional<qreal> size;
  std::optional<int> weight;
  std::optional<QColor> color;

  TextStyle over(TextStyle style) const {
    if (size) style.size = *size;
    if (weight) style.weight = *weight;
    if (color) style.color = *color;
    return style;
  }
};

}  // namespace qv
