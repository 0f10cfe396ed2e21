/*
 * Checks that a limiter starts tasks up to its limit and queues the rest in arrival order. Each
 * task stops at its own gate, and opening a gate resumes the task directly, without the event
 * loop, so the counts can be read straight after.
 */
#include "core/concurrency_limiter.h"

#include "support/run_task.h"

#include <gtest/gtest.h>
#include <coroutine>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace qv;

namespace {

// A wait that the test ends, resuming its waiter at once. Awaited through
// wait(), since the awaiting promise may copy the awaitable.
struct Gate {
  // Holds only a pointer, so copies of it still share the one gate.
  struct Wait {
    Gate* gate;
    bool await_ready() const { return gate->isOpen; }
    void await_suspend(std::coroutine_handle<> h) const { gate->waiter = h; }
    void await_resume() const {}
  };
  Wait wait() { return Wait{this}; }
  void open() {
    isOpen = true;
    // The handle is cleared before resuming, so the gate no longer refers to a coroutine that may
    // finish and be freed during the call.
    if (auto h = std::exchange(waiter, {})) h.resume();
  }
  bool isOpen = false;
  std::coroutine_handle<> waiter;
};

struct Fixture {
  ConcurrencyLimiter limiter{4};
  std::vector<std::unique_ptr<Gate>> gates;
  std::vector<int> started;
  std::vector<QCoro::Task<int>> tasks;

  void startTasks(int count) {
    for (int i = 0; i < count; ++i) {
      gates.push_back(std::make_unique<Gate>());
      Gate* gate = gates.back().get();
      // `i` is read from the closure after the wait, so the limiter has to keep the function alive
      // until its task ends. `this` is captured too, so the fixture must stay in place.
      tasks.push_back(limiter.run([this, i, gate]() -> QCoro::Task<int> {
        started.push_back(i);
        const Gate::Wait waiting = gate->wait();
        co_await waiting;
        if (i == 0) throw std::runtime_error("task 0 failed");
        co_return i * 10;
      }));
    }
  }
};

TEST(ConcurrencyLimiter, RunsFourAtOnceAndTheRestInArrivalOrder) {
  Fixture f;
  f.startTasks(6);
  EXPECT_EQ(f.started, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(f.limiter.pendingCount(), 2);
  EXPECT_EQ(f.limiter.runningCount(), 4);

  // Task 2 ends and frees a slot, so task 4 starts within this call and the pending count falls
  // from 2 to 1.
  f.gates[2]->open();
  EXPECT_EQ(f.started, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(f.limiter.pendingCount(), 1);
  EXPECT_EQ(test::runTask(std::move(f.tasks[2])), 20);

  // A failing task passes its error on and still frees its slot.
  f.gates[0]->open();
  EXPECT_EQ(f.started, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(f.limiter.pendingCount(), 0);
  EXPECT_THROW(test::runTask(std::move(f.tasks[0])), std::runtime_error);

  for (int i : {1, 3, 4, 5}) f.gates[i]->open();
  EXPECT_EQ(f.limiter.runningCount(), 0);
  EXPECT_EQ(test::runTask(std::move(f.tasks[5])), 50);
}

TEST(ConcurrencyLimiter, RunsVoidTasks) {
  ConcurrencyLimiter limiter(1);
  int ran = 0;
  test::runTask(limiter.run([&]() -> QCoro::Task<> {
    ++ran;
    co_return;
  }));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(limiter.runningCount(), 0);
}

}  // namespace
