#include "support/run_task.h"

#include <QThread>

namespace qv::test {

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

}  // namespace qv::test
