/*
 * Turns two-finger spreads and closes into single art-size steps. LibraryArtSizePinchArea feeds
 * the touch points by id to LibraryPinchTracker and hands the -1, 0 or 1 that move returns to
 * stepBy. The tracker keeps the fingers now down and a baseline distance, which it takes anew when
 * a finger lands or lifts.
 */
#include "ui/library/library_pinch.h"

#include "ui/library/library_art_size.h"

#include <QLineF>
#include <QTouchEvent>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr qreal kPinchSpreadRatio = 1.25;
constexpr qreal kPinchCloseRatio = 0.8;

}  // namespace

// Has a value only with exactly two fingers down, so a third finger pauses the pinch until one
// lifts.
std::optional<qreal> LibraryPinchTracker::twoFingerDistance() const {
  if (points_.size() != 2) return std::nullopt;
  return QLineF(points_.begin()->second, std::next(points_.begin())->second).length();
}

int LibraryPinchTracker::down(int id, QPointF position) {
  points_[id] = position;
  baseline_ = twoFingerDistance();
  return 0;
}

int LibraryPinchTracker::move(int id, QPointF position) {
  auto found = points_.find(id);
  if (found == points_.end()) return 0;
  found->second = position;
  const std::optional<qreal> distance = twoFingerDistance();
  if (!distance) return 0;
  // Two fingers that landed on the same spot give no ratio to divide by, so the current distance
  // becomes the baseline first.
  if (!baseline_ || *baseline_ <= 0) {
    baseline_ = distance;
    return 0;
  }
  const qreal ratio = *distance / *baseline_;
  int step = 0;
  if (ratio >= kPinchSpreadRatio)
    step = 1;
  else if (ratio <= kPinchCloseRatio)
    step = -1;
  // Moving the baseline lets one long gesture step repeatedly: from 100 px apart, steps come at
  // 125 and then at 156.25.
  if (step != 0) baseline_ = distance;
  return step;
}

void LibraryPinchTracker::cancel() {
  points_.clear();
  baseline_.reset();
}

void LibraryPinchTracker::up(int id) {
  points_.erase(id);
  baseline_ = twoFingerDistance();
}

LibraryArtSizePinchArea::LibraryArtSizePinchArea(QWidget* child, qreal width, LibraryArtSizeController* controller,
                                                 QWidget* parent)
    : QWidget(parent), child_(child), width_(width), controller_(controller) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}

void LibraryArtSizePinchArea::stepBy(int delta) {
  // Without a controller of its own, the area looks up the scope's at each step and so follows a
  // replacement.
  LibraryArtSizeController* controller = controller_ ? controller_.data() : libraryArtSizeOf(this);
  if (!controller || delta == 0) return;
  if (delta > 0)
    controller->stepUp(width_);
  else
    controller->stepDown(width_);
}

bool LibraryArtSizePinchArea::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* touch = static_cast<QTouchEvent*>(event);
      if (event->type() == QEvent::TouchCancel) {
        // No releases follow a cancel, so fingers left in the tracker would be counted in the next
        // gesture.
        tracker_.cancel();
        event->accept();
        return true;
      }
      for (const QEventPoint& point : touch->points()) {
        if (point.state() == QEventPoint::Released) {
          tracker_.up(point.id());
        } else if (point.state() == QEventPoint::Pressed) {
          tracker_.down(point.id(), point.position());
        } else if (point.state() == QEventPoint::Updated) {
          stepBy(tracker_.move(point.id(), point.position()));
        }
      }
      // Taken so that the rest of the sequence reaches the area.
      event->accept();
      return true;
    }
    default: return QWidget::event(event);
  }
}

}  // namespace qv
