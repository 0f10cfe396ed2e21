/*
 * Fits a dock into the space above the transport bar and converts its place between a stored
 * fraction and pixels. The inset rectangle from dockDragArea is the common frame: it limits both
 * size functions, and the position functions take such a rectangle as their dragArea. A stored
 * position is a fraction of the free range, the area's length minus the dock's, so the same value
 * can be applied again after the area or the dock changes size.
 */
#include "ui/playback/dock_geometry.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

qreal rangeX(const QRectF& area, QSizeF dock) { return std::max<qreal>(0, area.width() - dock.width()); }
qreal rangeY(const QRectF& area, QSizeF dock) { return std::max<qreal>(0, area.height() - dock.height()); }

}  // namespace

QRectF dockDragArea(QSizeF area) {
  return {kDockDragMargin, kDockDragMargin, std::max<qreal>(0, area.width() - 2 * kDockDragMargin),
          std::max<qreal>(0, area.height() - 2 * kDockDragMargin)};
}

QSize effectiveVideoSize(VideoSizePreset preset, QSizeF area) {
  const QSize preferred = sizeIn(preset, area);
  const QRectF drag = dockDragArea(area);
  if (preferred.width() <= drag.width() && preferred.height() <= drag.height()) return preferred;
  // Has to come before the scale below, which divides by the preferred width and height.
  if (drag.width() <= 0 || drag.height() <= 0 || preferred.width() <= 0 || preferred.height() <= 0) return {0, 0};
  // The smaller ratio keeps the shape and fits both sides. A preferred 640 × 360 in a 320 × 292
  // drag area gives min(0.5, 0.81), so 320 × 180.
  const qreal scale = std::min(drag.width() / preferred.width(), drag.height() / preferred.height());
  return {static_cast<int>(std::lround(preferred.width() * scale)),
          static_cast<int>(std::lround(preferred.height() * scale))};
}

QSize spotifyDockSize(QSizeF area, bool signingIn) {
  if (!signingIn) return kSpotifyDockSize;
  const QRectF drag = dockDragArea(area);
  return {static_cast<int>(std::min<qreal>(kSpotifySignInDockSize.width(), drag.width())),
          static_cast<int>(std::min<qreal>(kSpotifySignInDockSize.height(), drag.height()))};
}

QPointF dockPixelPosition(VideoDockPosition position, const QRectF& dragArea, QSizeF dock) {
  // In a drag area from 4 with width 992, a dock 340 wide has a range of 652, so x = 0.5 puts its
  // left edge at 4 + 326 = 330.
  return {dragArea.left() + position.x * rangeX(dragArea, dock), dragArea.top() + position.y * rangeY(dragArea, dock)};
}

VideoDockPosition dockRelativePosition(QPointF corner, const QRectF& dragArea, QSizeF dock) {
  const qreal x = rangeX(dragArea, dock);
  const qreal y = rangeY(dragArea, dock);
  return {x > 0 ? std::clamp((corner.x() - dragArea.left()) / x, 0.0, 1.0) : 0.0,
          y > 0 ? std::clamp((corner.y() - dragArea.top()) / y, 0.0, 1.0) : 0.0};
}

QPointF clampDockCorner(QPointF corner, const QRectF& dragArea, QSizeF dock) {
  // A dock larger than the area would push the upper bound below the lower one, which std::clamp
  // does not allow; the max pins such a dock to the top-left corner.
  const qreal maxX = std::max(dragArea.left(), dragArea.right() - dock.width());
  const qreal maxY = std::max(dragArea.top(), dragArea.bottom() - dock.height());
  return {std::clamp(corner.x(), dragArea.left(), maxX), std::clamp(corner.y(), dragArea.top(), maxY)};
}

QPointF magnetDockCorner(QPointF corner, const QRectF& dragArea, QSizeF dock) {
  const qreal maxX = std::max(dragArea.left(), dragArea.right() - dock.width());
  const qreal maxY = std::max(dragArea.top(), dragArea.bottom() - dock.height());
  // The low edge is tested first and wins when both are near. With low 4 and high 656, 28 becomes
  // 4, 632 becomes 656 and 29 stays. Values beyond an edge also snap to it, as their difference is
  // negative.
  const auto snap = [](qreal value, qreal low, qreal high) {
    if (value - low <= kDockSnapDistance) return low;
    if (high - value <= kDockSnapDistance) return high;
    return value;
  };
  return {snap(corner.x(), dragArea.left(), maxX), snap(corner.y(), dragArea.top(), maxY)};
}

}  // namespace qv
