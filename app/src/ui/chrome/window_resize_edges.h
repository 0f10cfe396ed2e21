#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace qv {

class WindowController;

// The resize handles of a frameless window, which has no native frame to
// grab: within kBorder pixels of an edge the pointer shows the matching
// resize cursor, and a left press there hands the resize to the system
// (WindowController::startResizing), near a corner from both of its edges.
// Off while the window has its native frame, is maximised or full screen.
// A press on a handle does not reach the view below it.
//
// Thread: the UI thread.
class WindowResizeEdges final : public QObject {
  Q_OBJECT
 public:
  static constexpr int kBorder = 6;
  // How far from a corner, along an edge, the press takes both edges.
  static constexpr int kCorner = 16;

  // Made a child of `window` (a top-level widget); `controller` is not
  // owned and outlives it.
  WindowResizeEdges(QWidget* window, WindowController& controller);

  // The edges a press at `pos` (window coordinates) of a window of `size`
  // resizes from; none away from the border.
  static Qt::Edges edgesAt(QPoint pos, QSize size);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool active() const;
  // Follows the window's native window, which Qt may make anew.
  void followHandle();
  // Shows the cursor of `edges`, or the cursor of the view under `pos`
  // once off the border.
  void pointAt(Qt::Edges edges, QPoint pos);

  QWidget* window_;
  WindowController& controller_;
  QPointer<QWindow> handle_;
  bool showsResizeCursor_ = false;
};

}  // namespace qv
