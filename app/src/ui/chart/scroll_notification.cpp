/*
 * Turns scroll bar signals, viewport resizes and calls that begin or end a drag into
 * notifications. `send` takes a snapshot of the vertical scroll bar and walks up the parent
 * objects, finding listeners through a dynamic property. The drag flag decides whether a value
 * change is a lone update or a whole scroll of its own.
 */
#include "ui/chart/scroll_notification.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>

namespace qv {

namespace {

constexpr const char* kListenerProperty = "qv_scroll_listener";

ScrollNotificationListener* listenerOf(const QObject* object) {
  const QVariant value = object->property(kListenerProperty);
  // The pointer is stored and read back as this same type, because a cast through `void*` adjusts
  // no address. A missing property and a stored null both give null.
  return value.isValid() ? static_cast<ScrollNotificationListener*>(value.value<void*>()) : nullptr;
}

}  // namespace

void listenToScrolling(QWidget* widget, ScrollNotificationListener* listener) {
  widget->setProperty(kListenerProperty, QVariant::fromValue(static_cast<void*>(listener)));
}

ScrollNotifier& ScrollNotifier::of(QAbstractScrollArea* area) {
  // Direct children only, so that the notifier of an area nested inside this one is not taken for
  // its own.
  if (auto* found = area->findChild<ScrollNotifier*>(QString(), Qt::FindDirectChildrenOnly)) return *found;
  return *new ScrollNotifier(area);
}

ScrollNotifier::ScrollNotifier(QAbstractScrollArea* area) : QObject(area), area_(area) {
  QScrollBar* bar = area->verticalScrollBar();
  connect(bar, &QScrollBar::rangeChanged, this, [this] { send(ScrollNotification::Kind::metrics); });
  connect(bar, &QScrollBar::valueChanged, this, [this] {
    if (dragging_) {
      send(ScrollNotification::Kind::update);
      return;
    }
    send(ScrollNotification::Kind::start);
    send(ScrollNotification::Kind::update);
    send(ScrollNotification::Kind::end);
  });
  area->viewport()->installEventFilter(this);
  connect(bar, &QScrollBar::sliderPressed, this, &ScrollNotifier::beginUserDrag);
  connect(bar, &QScrollBar::sliderReleased, this, &ScrollNotifier::endUserDrag);
}

bool ScrollNotifier::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && area_ && watched == area_->viewport()) send(ScrollNotification::Kind::metrics);
  // False lets the viewport still handle its own resize.
  return false;
}

void ScrollNotifier::beginUserDrag() {
  if (dragging_) return;
  dragging_ = true;
  send(ScrollNotification::Kind::start, true);
}

void ScrollNotifier::endUserDrag() {
  if (!dragging_) return;
  dragging_ = false;
  send(ScrollNotification::Kind::end);
}

void ScrollNotifier::send(ScrollNotification::Kind kind, bool userDrag) {
  if (!area_) return;
  const QScrollBar* bar = area_->verticalScrollBar();
  ScrollNotification n;
  n.kind = kind;
  n.orientation = Qt::Vertical;
  n.offset = bar->value();
  n.minExtent = bar->minimum();
  n.maxExtent = bar->maximum();
  n.viewport = area_->viewport()->height();
  n.userDrag = userDrag;
  for (QObject* o = area_->parent(); o; o = o->parent()) {
    // Asked before the depth grows: a listener on the nearest enclosing scroll area sees depth 0,
    // one above that area sees 1.
    if (ScrollNotificationListener* listener = listenerOf(o)) {
      if (listener->scrollNotified(n)) return;
    }
    if (qobject_cast<QAbstractScrollArea*>(o)) ++n.depth;
  }
}

}  // namespace qv
