/*
 * Asks Qt afresh on every call and keeps no state, so a screen added or removed between calls
 * shows in the next answer.
 */
#include "ui/window/screen_info.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace qv {

std::vector<ScreenDisplay> QtScreenInfo::displays() {
  std::vector<ScreenDisplay> result;
  for (const QScreen* screen : QGuiApplication::screens()) {
    result.push_back({screen->name(), QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
  }
  return result;
}

std::optional<QString> QtScreenInfo::primaryDisplayId() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->name();
  // The placement controller then falls back to the first entry of displays().
  return std::nullopt;
}

std::optional<QPointF> QtScreenInfo::cursorPoint() { return QPointF(QCursor::pos()); }

}  // namespace qv
