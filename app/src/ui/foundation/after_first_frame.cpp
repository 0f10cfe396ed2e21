#include "ui/foundation/after_first_frame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace qv {
namespace {

// Waits for the widget's next paint, then schedules the call for the turn
// that follows it and goes. A child of the widget, so both end with it.
class FirstFrameWatch : public QObject {
 public:
  FirstFrameWatch(QWidget* widget, std::function<void()> fn) : QObject(widget), fn_(std::move(fn)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && fn_) {
      auto* widget = static_cast<QWidget*>(watched);
      widget->removeEventFilter(this);
      // Timed on the widget: the call is dropped when the widget goes first.
      QTimer::singleShot(0, widget, std::move(fn_));
      deleteLater();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> fn_;
};

}  // namespace

void afterFirstFrame(QWidget* widget, std::function<void()> fn) {
  new FirstFrameWatch(widget, std::move(fn));
  if (widget->isVisible()) widget->update();
}

}  // namespace qv
