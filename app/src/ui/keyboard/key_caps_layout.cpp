/*
 * Places the boxes of a key-caps label in wrapping rows by arithmetic alone. An item gets its left
 * edge and size as it is read, but its top only when its run closes, since centring needs the
 * height of the tallest item in that run.
 */
#include "ui/keyboard/key_caps_layout.h"

#include <algorithm>

namespace qv {

namespace {

// Allows for rounding when a width was measured at the size it is given.
constexpr qreal kSlack = 1e-6;

}  // namespace

KeyCapsLayout flowKeyCaps(const std::vector<QSizeF>& sizes, qreal spacing, qreal runSpacing, qreal maxWidth) {
  const bool bounded = maxWidth >= 0;
  KeyCapsLayout layout;
  layout.size = QSizeF(0, 0);
  layout.items.resize(sizes.size());

  size_t runStart = 0;
  qreal runWidth = 0;
  qreal runHeight = 0;
  qreal top = 0;
  auto closeRun = [&](size_t end) {
    for (size_t i = runStart; i < end; ++i) {
      QRectF& r = layout.items[i].rect;
      r.moveTop(top + (runHeight - r.height()) / 2);
    }
    layout.size.setWidth(std::max(layout.size.width(), runWidth));
    top += runHeight;
  };

  for (size_t i = 0; i < sizes.size(); ++i) {
    qreal scale = 1.0;
    if (bounded && sizes[i].width() > maxWidth) scale = sizes[i].width() > 0 ? maxWidth / sizes[i].width() : 1.0;
    const QSizeF size = sizes[i] * scale;
    // The first item of a run is exempt, so no run is left empty. At width 50 with spacing 4,
    // items of 30 and 20 need 54, and the second starts a new run.
    if (i > runStart && bounded && runWidth + spacing + size.width() > maxWidth + kSlack) {
      closeRun(i);
      top += runSpacing;
      runStart = i;
      runWidth = 0;
      runHeight = 0;
    }
    const qreal left = i > runStart ? runWidth + spacing : 0;
    layout.items[i] = {QRectF(QPointF(left, 0), size), scale};
    runWidth = left + size.width();
    runHeight = std::max(runHeight, size.height());
  }
  // The last run has no follower to close it; without this its items would stay at top 0 and its
  // height would be missing.
  if (!sizes.empty()) closeRun(sizes.size());
  layout.size.setHeight(top);
  return layout;
}

}  // namespace qv
