#include "support/window_frames.h"

#include "support/bench_runner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace qv::bench {
namespace {

// Far more passes than any frame takes: more means work that reposts itself.
constexpr int kMostPasses = 100;

}  // namespace

WindowFrames::WindowFrames(QWidget* window) : window_(window) {
  QCoreApplication::instance()->installEventFilter(this);
}

void WindowFrames::finishTurn() {
  // A pass sends only the events posted before it, so the work a pass
  // posts (a layout's update request above all) takes another. A turn of
  // the loop deletes the released views with the other posted events.
  for (int pass = 0;; ++pass) {
    if (pass == kMostPasses) failRun(QStringLiteral("the posted events never settle"));
    delivered_ = 0;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (delivered_ == 0) break;
  }
}

bool WindowFrames::eventFilter(QObject* watched, QEvent* event) {
  ++delivered_;
  if (watched == window_ && event->type() == QEvent::UpdateRequest) ++paints_;
  return false;
}

}  // namespace qv::bench
