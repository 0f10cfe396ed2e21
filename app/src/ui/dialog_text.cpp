#include "ui/dialog_text.h"

namespace qv {
namespace {

QColor muted(const ColorScheme& scheme) {
  return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
}

}  // namespace

TextStyle dialogBodyStyle(const ColorScheme& scheme) { return TextStyle{.size = 13, .color = muted(scheme)}; }

TextStyle dialogEmphasisStyle(const ColorScheme& scheme) {
  return TextStyle{.size = 13, .weight = 600, .color = scheme.onSurface};
}

TextStyle dialogCaptionStyle(const ColorScheme& scheme) { return TextStyle{.size = 12, .color = muted(scheme)}; }

}  // namespace qv
