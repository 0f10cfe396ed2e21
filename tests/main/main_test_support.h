#pragma once

// Shared by the tests of the application module: timers under the test's
// control and the exit lines of a captured log (the fake window comes from
// the window tests' support).

#include "keyboard/one_shot_timers.h"
#include "main/platform/widget_window_controller.h"
#include "ui/window/window_test_support.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qv::test {

// One-shot timers that fire when the test moves time on, in due order;
// timers started while firing fire in the same move when they fall due.
class FakeTimers final : public OneShotTimers {
 public:
  std::unique_ptr<OneShotTimer> start(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void advance(std::chrono::milliseconds by);
  int pending() const;
  std::chrono::milliseconds now() const { return now_; }

 private:
  struct Entry {
    std::chrono::milliseconds due;
    long order;
    std::function<void()> fire;
    bool live = true;
  };
  std::chrono::milliseconds now_{0};
  long started_ = 0;
  std::vector<std::shared_ptr<Entry>> entries_;
};

// The lines of `captured` standard error that begin "exit: ", in order.
QStringList exitLines(const std::string& captured);
// Every line of `captured`.
QStringList lines(const std::string& captured);
// `lines` with every "<digits> ms" made "N ms" ("closed in 12 ms" →
// "closed in N ms").
QStringList withoutMilliseconds(const QStringList& lines);

}  // namespace qv::test
