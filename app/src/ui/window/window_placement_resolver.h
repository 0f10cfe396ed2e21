#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

namespace qv {

// One display: its id and its visible (work) area, logical pixels.
struct WindowPlacementDisplay {
  QString id;
  QRectF bounds;
};

// The window as last saved: its normal bounds and whether it was maximised.
struct SavedWindowPlacement {
  QRectF bounds;
  bool maximized = false;
};

// What to apply before the window is first shown.
struct ResolvedWindowPlacement {
  QRectF bounds;
  bool maximized = false;
  bool operator==(const ResolvedWindowPlacement&) const = default;
};

// The smallest size a restored window takes (the window's minimum size).
inline constexpr double kMinWindowWidth = 320;
inline constexpr double kMinWindowHeight = 240;

// The saved placement when at least half of it lies on one display (raised
// to the minimum size, kept on that display), else the default placement of
// the display under `cursor` (or the primary one, or the first): 80 % of a
// large display, centred, or a small display's whole area, maximised.
// Throws ArgumentError on "displays" ("must not be empty") for no displays.
ResolvedWindowPlacement resolveWindowPlacement(std::optional<QPointF> cursor,
                                               const std::vector<WindowPlacementDisplay>& displays,
                                               const QString& primaryId,
                                               const std::optional<SavedWindowPlacement>& saved);

}  // namespace qv
