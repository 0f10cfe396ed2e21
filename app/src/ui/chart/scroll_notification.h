#pragma once

// Scroll notifications: what a scroll area tells the widgets above it about
// its scrolling, since Qt has none. A notifier attached to an area sends
// each notification up the area's parent chain to every listener there,
// nearest first; a listener that answers true stops it.
//
// A drag (the gesture layer's or the scroll bar's) gives a start with
// `userDrag`, updates, then an end; a jump or a wheel step gives a start,
// an update and an end at once; metrics are sent whenever the extent or the
// viewport changes.
//
// Thread: the UI thread.

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QWidget;

namespace qv {

struct ScrollNotification {
  enum class Kind { start, update, end, metrics };
  Kind kind = Kind::metrics;
  Qt::Orientation orientation = Qt::Vertical;
  int depth = 0;  // scroll areas between the sender and the listener
  qreal offset = 0;
  qreal minExtent = 0;
  qreal maxExtent = 0;
  qreal viewport = 0;
  bool userDrag = false;  // a start caused by a user's drag
};

// A widget that hears the notifications of the scroll areas below it.
class ScrollNotificationListener {
 public:
  virtual ~ScrollNotificationListener() = default;
  // True stops the notification here.
  virtual bool scrollNotified(const ScrollNotification& notification) = 0;
};

// Registers `widget` as listening through `listener` (owned by the caller,
// living as long as the widget).
void listenToScrolling(QWidget* widget, ScrollNotificationListener* listener);

// The vertical notifier of one area, attached to it and living as long as
// it.
class ScrollNotifier final : public QObject {
  Q_OBJECT
 public:
  // The area's notifier, made on first use.
  static ScrollNotifier& of(QAbstractScrollArea* area);

  // A drag of the area's content by a user begins or ends (the end comes
  // after its fling).
  void beginUserDrag();
  void endUserDrag();
  bool dragging() const { return dragging_; }

 protected:
  // A resized viewport sends metrics.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit ScrollNotifier(QAbstractScrollArea* area);
  void send(ScrollNotification::Kind kind, bool userDrag = false);

  QPointer<QAbstractScrollArea> area_;
  bool dragging_ = false;
};

}  // namespace qv
