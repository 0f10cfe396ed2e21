#pragma once

#include <QEvent>
#include <QPointer>

namespace qv {

// Tells an application event filter whether it sees a key event's first
// delivery. Qt hands one event object to the window, then to the focus
// widget, then to each parent in turn while it is ignored, and calls every
// application filter at each step: a step is a later one when the same
// event goes from a window into its widgets, or from a widget to its parent.
// One tracker per filter. UI thread only.
class KeyDeliveryTracker {
 public:
  // Records this step; true unless it continues the delivery seen last.
  bool isFirstDelivery(QObject* receiver, const QEvent* event);

 private:
  const QEvent* lastEvent_ = nullptr;
  QEvent::Type lastType_ = QEvent::None;
  QPointer<QObject> lastReceiver_;
};

}  // namespace qv
