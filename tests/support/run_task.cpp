#include "support/run_task.h"

#include <QObject>
#include <QThread>

namespace qv::test {

namespace {

// Counts the events this thread delivers to anything but `sentinel`; an
// application-wide filter sees every one of them, posted, sent or timed.
class DeliveryCounter final : public QObject {
 public:
  explicit DeliveryCounter(const QObject* sentinel) : sentinel_(sentinel) {
    QCoreApplication::instance()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent*) override {
    if (watched != sentinel_) ++delivered;
    return false;
  }

  int delivered = 0;

 private:
  const QObject* sentinel_;
};

}  // namespace

void failTimedOut(const char* what, std::chrono::milliseconds limit) {
  throw TimedOut(std::string(what) + " did not finish within " + std::to_string(limit.count()) + " ms");
}

int pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  int turns = 0;
  while (!done()) {
    if (timer.elapsed() > limit.count()) failTimedOut("the awaited work", limit);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ++turns;
  }
  return turns;
}

void pumpFor(std::chrono::milliseconds duration) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < duration.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
}

void drainEvents(std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  QObject sentinel;
  DeliveryCounter counter(&sentinel);
  for (;;) {
    // Posted after everything queued so far, so it runs after all of it;
    // what that work queues in turn runs in the next round.
    bool ran = false;
    counter.delivered = 0;
    QMetaObject::invokeMethod(
        &sentinel, [&ran] { ran = true; }, Qt::QueuedConnection);
    do {
      if (timer.elapsed() > limit.count()) failTimedOut("the queued work", limit);
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (!ran);
    if (counter.delivered == 0) return;
  }
}

}  // namespace qv::test
