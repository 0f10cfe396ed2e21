#pragma once

// Pinch to resize the library's artwork: two fingers spreading by a
// quarter step the art size up, closing by a fifth step it down; a third
// finger suspends stepping until two remain.
//
// Thread: the UI thread.

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>

namespace qv {

class LibraryArtSizeController;

// The fingers that are down and the distance the next step is measured
// from. Each call answers the step it asks for: +1, -1 or 0.
class LibraryPinchTracker {
 public:
  int down(int id, QPointF position);
  int move(int id, QPointF position);
  void up(int id);
  // Every finger gone.
  void cancel();

  std::optional<qreal> baseline() const { return baseline_; }

 private:
  std::optional<qreal> twoFingerDistance() const;

  std::map<int, QPointF> points_;
  std::optional<qreal> baseline_;
};

// Lays `child` out over its whole area and steps the art size from the
// touch points that reach it (the child's widgets take no touch events of
// their own). The controller is the given one, else the process-wide one
// of the scope; the width is what the steps are taken for.
class LibraryArtSizePinchArea : public QWidget {
  Q_OBJECT
 public:
  LibraryArtSizePinchArea(QWidget* child, qreal width, LibraryArtSizeController* controller = nullptr,
                          QWidget* parent = nullptr);

  void setStepWidth(qreal width) { width_ = width; }
  QWidget* child() const { return child_; }
  const LibraryPinchTracker& tracker() const { return tracker_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void stepBy(int delta);

  QWidget* child_;
  qreal width_;
  QPointer<LibraryArtSizeController> controller_;
  LibraryPinchTracker tracker_;
};

}  // namespace qv
