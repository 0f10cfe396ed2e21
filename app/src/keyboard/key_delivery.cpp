/*
 * Recognises a continued delivery by comparing each step with the one remembered before.
 */
#include "keyboard/key_delivery.h"

#include <QObject>

namespace qv {

bool KeyDeliveryTracker::isFirstDelivery(QObject* receiver, const QEvent* event) {
  // The address alone is not enough, since a later event can reuse it.
  const bool continued =
      event == lastEvent_ && event->type() == lastType_ && lastReceiver_ &&
      ((lastReceiver_->isWindowType() && !receiver->isWindowType()) || receiver == lastReceiver_->parent());
  lastEvent_ = event;
  lastType_ = event->type();
  lastReceiver_ = receiver;
  return !continued;
}

}  // namespace qv
