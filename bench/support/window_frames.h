#pragma once

// The frames of a shown window as the running program makes them: after a
// scroll or a keystroke, the posted events until none is left (polish,
// layouts, queued calls, and the window's update request, whose handling
// paints the changed region into the window's backing store and flushes
// it), then the deletion of the views released meanwhile, as a turn of the
// loop does. One paint a frame: no extra render into an image.

#include <QObject>

class QWidget;

namespace qv::bench {

class WindowFrames final : public QObject {
 public:
  explicit WindowFrames(QWidget* window);

  // Runs the rest of the loop turn that the work before it started.
  void finishTurn();
  // One turn of the loop's posted events: the released views, then the
  // events posted before it. False when there was nothing to send.
  bool turn();
  // The window's paints so far (its update requests handled).
  int paints() const { return paints_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  int paints_ = 0;
  int delivered_ = 0;
};

}  // namespace qv::bench
