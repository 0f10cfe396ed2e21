/*
 * Turns a saved window rectangle, the current displays and the cursor position into the bounds and
 * maximised flag to apply. Saved bounds win when one display holds at least half of them;
 * otherwise the cursor, the primary id or the list order picks a display, whose area yields a
 * default. Nothing is kept between calls, so the result depends on the arguments alone.
 */
#include "ui/window/window_placement_resolver.h"

#include "core/errors.h"

#include <algorithm>

namespace qv {
namespace {

// Negative sides count as zero, so two of them cannot multiply to a positive area.
double rectArea(const QRectF& r) { return std::max(0.0, r.width()) * std::max(0.0, r.height()); }

// Left and top inclusive, right and bottom exclusive.
bool holds(const QRectF& r, QPointF p) {
  return p.x() >= r.left() && p.y() >= r.top() && p.x() < r.right() && p.y() < r.bottom();
}

const WindowPlacementDisplay* savedOverlapDisplay(const std::vector<WindowPlacementDisplay>& displays,
                                                  const QRectF& saved) {
  const double area = rectArea(saved);
  // Without this exit an empty rectangle would match the first display, as an overlap of 0 is at
  // least half of 0.
  if (area <= 0) return nullptr;
  for (const WindowPlacementDisplay& display : displays) {
    if (rectArea(display.bounds.intersected(saved)) >= 0.5 * area) return &display;
  }
  return nullptr;
}

const WindowPlacementDisplay& selectDisplay(std::optional<QPointF> cursor,
                                            const std::vector<WindowPlacementDisplay>& displays,
                                            const QString& primaryId) {
  if (cursor) {
    for (const WindowPlacementDisplay& display : displays) {
      if (holds(display.bounds, *cursor)) return display;
    }
  }
  for (const WindowPlacementDisplay& display : displays) {
    if (display.id == primaryId) return display;
  }
  // Relies on the caller having ruled out an empty list.
  return displays.front();
}

// A size raised to the minimum moves back onto the display; a kept size stays put.
double keptEdge(double saved, double size, bool raised, double displayStart, double displayEnd) {
  if (!raised) return saved;
  // On a display from 0 to 1920, a window saved at 1800 and raised to 320 wide moves to 1600. The
  // inner max stops the limit at the display's start when the window is the larger.
  return std::min(saved, std::max(displayStart, displayEnd - size));
}

}  // namespace

ResolvedWindowPlacement resolveWindowPlacement(std::optional<QPointF> cursor,
                                               const std::vector<WindowPlacementDisplay>& displays,
                                               const QString& primaryId,
                                               const std::optional<SavedWindowPlacement>& saved) {
  if (displays.empty()) throw ArgumentError(QStringLiteral("Invalid argument (displays): must not be empty"));
  if (saved) {
    if (const WindowPlacementDisplay* display = savedOverlapDisplay(displays, saved->bounds)) {
      const QRectF& s = saved->bounds;
      const QRectF& d = display->bounds;
      const double width = std::max(kMinWindowWidth, s.width());
      const double height = std::max(kMinWindowHeight, s.height());
      const double left = keptEdge(s.left(), width, width > s.width(), d.left(), d.right());
      const double top = keptEdge(s.top(), height, height > s.height(), d.top(), d.bottom());
      return {QRectF(left, top, width, height), saved->maximized};
    }
  }
  const QRectF area = selectDisplay(cursor, displays, primaryId).bounds;
  if (area.width() >= 1280 && area.height() >= 800) {
    // The size test above keeps each lower bound at or below its upper one, as std::clamp
    // requires. An area of 1920 x 1080 gives 1536 x 864, set in by 192 and 108.
    const double width = std::clamp(0.8 * area.width(), 1024.0, area.width());
    const double height = std::clamp(0.8 * area.height(), 640.0, area.height());
    return {QRectF(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height),
            false};
  }
  return {area, true};
}

}  // namespace qv
