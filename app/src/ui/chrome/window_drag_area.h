#pragma once

#include <QPoint>
#include <QWidget>
#include <optional>

namespace qv {

// The background of the top bar: where no button covers it, a drag moves
// the window (through the system, never while full screen) and a double
// click maximises or restores it. Buttons on it keep their clicks to
// themselves.
class WindowDragArea final : public QWidget {
  Q_OBJECT
 public:
  explicit WindowDragArea(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  std::optional<QPoint> pressedAt_;  // while a drag may start
};

}  // namespace qv
