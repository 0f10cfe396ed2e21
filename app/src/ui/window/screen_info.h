#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

namespace qv {

// One display as the system reports it, logical pixels.
struct ScreenDisplay {
  QString id;
  QRectF area;                        // the whole display
  std::optional<QRectF> visibleArea;  // without panels and docks, when known
};

// What the window placement needs to know of the displays. Any call may
// throw when the system cannot answer.
//
// Thread: the UI thread.
class ScreenInfo {
 public:
  virtual ~ScreenInfo() = default;
  // Every display, in the system's order; empty when there are none.
  virtual std::vector<ScreenDisplay> displays() = 0;
  // None when the system names no primary display.
  virtual std::optional<QString> primaryDisplayId() = 0;
  // The pointer's position; none when it is unknown.
  virtual std::optional<QPointF> cursorPoint() = 0;
};

// The displays of the running QGuiApplication: each screen's name as its
// id, its available geometry as the visible area, the pointer from QCursor.
class QtScreenInfo final : public ScreenInfo {
 public:
  std::vector<ScreenDisplay> displays() override;
  std::optional<QString> primaryDisplayId() override;
  std::optional<QPointF> cursorPoint() override;
};

}  // namespace qv
