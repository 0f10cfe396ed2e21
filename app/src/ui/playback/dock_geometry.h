#pragma once

// Where the docked video or Spotify embed stands in the area above the
// transport bar: its size for the area, and the conversions between the
// stored relative position and pixels, with the drag's clamp and the
// magnetism to the area's edges. Pure; any thread.

#include "settings/video_dock_values.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace qv {

// The dock keeps this far from every edge of the area.
inline constexpr qreal kDockDragMargin = 4;
// A dropped dock this near an edge snaps to it.
inline constexpr qreal kDockSnapDistance = 24;
inline constexpr QSize kHiddenVideoMinimum{160, 90};
inline constexpr QSize kSpotifyDockSize{340, 98};
inline constexpr QSize kSpotifySignInDockSize{420, 620};

// The area inset by the margin on each side, never negative.
QRectF dockDragArea(QSizeF area);

// The preset's 16:9 size in `area`; when it does not fit the drag area, the
// largest 16:9 size that does (0 × 0 for an empty drag area).
QSize effectiveVideoSize(VideoSizePreset preset, QSizeF area);

// 340 × 98; while signing in 420 × 620 within the drag area.
QSize spotifyDockSize(QSizeF area, bool signingIn);

// The dock's top-left corner for a relative position.
QPointF dockPixelPosition(VideoDockPosition position, const QRectF& dragArea, QSizeF dock);
// The relative position of a top-left corner, each clamped to 0..1 (0 for
// a range of 0).
VideoDockPosition dockRelativePosition(QPointF corner, const QRectF& dragArea, QSizeF dock);
// The corner kept inside the drag area.
QPointF clampDockCorner(QPointF corner, const QRectF& dragArea, QSizeF dock);
// The corner snapped to an edge it is within the snap distance of.
QPointF magnetDockCorner(QPointF corner, const QRectF& dragArea, QSizeF dock);

}  // namespace qv
