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
  // posts (a layout's update request above all) takes another.
  for (int pass = 0; turn(); ++pass)
    if (pass == kMostPasses) failRun(QStringLiteral("the posted events never settle"));
}

bool WindowFrames::turn() {
  // The running loop deletes the views released in a turn with the next
  // turn's posted events, before the window's update request, which is
  // posted at a low priority: deleted after it, they would ask for another
  // paint.
  delivered_ = 0;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::sendPostedEvents();
  return delivered_ > 0;
}

bool WindowFrames::eventFilter(QObject* watched, QEvent* event) {
  ++delivered_;
  if (watched == window_ && event->type() == QEvent::UpdateRequest) ++paints_;
  return false;
}

}  // namespace qv::bench
