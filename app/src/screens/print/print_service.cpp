/*
 * Finds the nearest scope's services for a view and converts page points to pixels.
 */
#include "screens/print/print_service.h"

#include <algorithm>
#include <cmath>

namespace qv {

const PrintPreviewServices* PrintServiceScope::find(const QWidget* view) {
  const PrintServiceScope* scope = scopeOf<PrintServiceScope>(view);
  return scope ? &scope->services() : nullptr;
}

// 612 × 792 points at 300 dpi give 2550 × 3300 pixels.
QSize rasterPixelsOf(QSizeF points, double dpi) {
  const auto side = [dpi](qreal length) { return std::max(1, static_cast<int>(std::lround(length * dpi / 72.0))); };
  return {side(points.width()), side(points.height())};
}

}  // namespace qv
