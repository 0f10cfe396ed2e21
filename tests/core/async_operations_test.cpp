/*
 * Exercises three ways to run asynchronous work: operations queued one behind another, one
 * operation whose outcome several callers share, and a function run on another thread. Where
 * timing matters, an operation waits at a gate which the test opens itself, so the test decides
 * when it may end. Values and errors alike are turned into text for comparison, after the event
 * loop has been pumped far enough for the waiting coroutines to resume.
 */
#include "core/errors.h"
#include "core/serial_chain.h"
#include "core/shared_result.h"
#include "core/worker_run.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <QThread>
#include <vector>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// One operation of a chain test: it waits for its gate, then ends as told.
struct Step {
  bool fails = false;
  bool throwsAtOnce = false;  // fails before its first suspension
};

// The promise starts at once, so a future taken from it stays pending until open() finishes it.
// Its waiter resumes through the event loop, which is why the tests pump after opening.
struct FutureGate {
  QPromise<void> promise;
  FutureGate() { promise.start(); }
  void open() { promise.finish(); }
};

// The arguments are copied into the coroutine frame, so only `log` has to outlive the step. An
// error thrown before the first co_await is still kept in the task and surfaces where the task is
// awaited.
QCoro::Task<int> gatedStep(int index, Step step, QFuture<void> gate, QStringList* log) {
  log->append(u"start %1"_s.arg(index));
  if (step.throwsAtOnce) throw StateError(u"at once %1"_s.arg(index));
  co_await gate;
  log->append(u"end %1"_s.arg(index));
  if (step.fails) throw StateError(u"failed %1"_s.arg(index));
  co_return index;
}

// Awaits `task`, writing its value or error text to `out`.
QCoro::Task<> collect(QCoro::Task<int> task, QString* out) {
  try {
    *out = QString::number(co_await std::move(task));
  } catch (...) {
    *out = describeException(std::current_exception());
  }
}

}  // namespace

TEST(SerialChain, EachOperationStartsAfterThePreviousEndedAndKeepsItsOwnOutcome) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // With {2, 1, 0} nothing moves until gate 0 opens; steps 1 and 2 then find their gates already
    // finished. In the last case gate 0 stays shut, because step 0 throws before awaiting it.
    std::vector<int> gateOrder;  // which gates the test opens, in this order
    QStringList log;
    QStringList outcomes;
  } cases[] = {
      {"all succeed, gates opened backwards",
       {{}, {}, {}},
       {2, 1, 0},
       {u"start 0"_s, u"end 0"_s, u"start 1"_s, u"end 1"_s, u"start 2"_s, u"end 2"_s},
       {u"0"_s, u"1"_s, u"2"_s}},
      {"a failure in the middle goes to its caller only",
       {{}, {true, false}, {}},
       {0, 1, 2},
       {u"start 0"_s, u"end 0"_s, u"start 1"_s, u"end 1"_s, u"start 2"_s, u"end 2"_s},
       {u"0"_s, u"failed 1"_s, u"2"_s}},
      {"a failure before the first suspension does not stop the chain",
       {{false, true}, {}},
       {1},
       {u"start 0"_s, u"start 1"_s, u"end 1"_s},
       {u"at once 0"_s, u"1"_s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SerialChain chain;
    QStringList log;
    std::vector<std::unique_ptr<FutureGate>> gates;
    // Sized up front: each collector keeps a pointer to its element, and a growing vector would
    // move the elements away.
    std::vector<QString> outcomes(c.steps.size());
    std::vector<QCoro::Task<>> collectors;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      gates.push_back(std::make_unique<FutureGate>());
      QFuture<void> gate = gates.back()->promise.future();
      const int index = static_cast<int>(i);
      const Step step = c.steps[i];
      // A queued step may start after this iteration has ended, so its index, step and gate are
      // captured by value.
      collectors.push_back(collect(
          chain.run<int>([index, step, gate, &log] { return gatedStep(index, step, gate, &log); }), &outcomes[i]));
    }
    for (int g : c.gateOrder) {
      gates[static_cast<size_t>(g)]->open();
      drainEvents();
    }
    // The last entry is logged before its step returns, so a further drain lets the final outcome
    // be written and any surplus entry show up.
    pumpUntil([&] { return log.size() == c.log.size(); });
    drainEvents();
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(QStringList(outcomes.begin(), outcomes.end()), c.outcomes);
  }
}

TEST(SerialChain, AnEmptyOperationFailsItsCallerAndTheChainGoesOn) {
  SerialChain chain;
  EXPECT_THROW(runTask(chain.run<int>({})), std::bad_function_call);
  EXPECT_EQ(runTask(chain.run<int>([]() -> QCoro::Task<int> { co_return 7; })), 7);
}

TEST(SharedResult, EveryCallerGetsTheFirstCallsOutcome) {
  struct Case {
    const char* name;
    bool fails;
    QString outcome;
  } cases[] = {
      {"success", false, u"41"_s},
      {"failure, not retried", true, u"first failed"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SharedResult<int> shared;
    int starts = 0;
    FutureGate gate;
    QFuture<void> opened = gate.promise.future();
    const bool fails = c.fails;
    // The outer lambda only counts the call. The inner one captures nothing and takes its values
    // as parameters, which live in the coroutine frame even if the closure is gone by the time the
    // gate opens.
    auto start = [&starts, opened, fails]() -> QCoro::Task<int> {
      ++starts;
      return [](QFuture<void> o, bool f) -> QCoro::Task<int> {
        co_await o;
        if (f) throw StateError(u"first failed"_s);
        co_return 41;
      }(opened, fails);
    };
    EXPECT_FALSE(shared.hasStarted());
    QString early1, early2, late;
    auto a = collect(shared.get(start), &early1);
    auto b = collect(shared.get(start), &early2);
    EXPECT_TRUE(shared.hasStarted());
    gate.open();
    pumpUntil([&] { return !early1.isEmpty() && !early2.isEmpty(); });
    // Asked for after the outcome is known, so this covers a finished operation, while the first
    // two callers joined a pending one.
    auto d = collect(shared.get(start), &late);
    pumpUntil([&] { return !late.isEmpty(); });
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(early1, c.outcome);
    EXPECT_EQ(early2, c.outcome);
    EXPECT_EQ(late, c.outcome);
  }
}

TEST(SharedResult, AVoidOperationSharesItsFailureAsTheSameError) {
  SharedResult<void> shared;
  auto failing = []() -> QCoro::Task<> {
    throw FormatError(u"bad"_s);
    // Makes the lambda a coroutine; without it the error would leave the call itself instead of
    // being held by the task.
    co_return;
  };
  std::exception_ptr first, second;
  try {
    runTask(shared.get(failing));
  } catch (...) {
    first = std::current_exception();
  }
  try {
    // This operation would succeed, so an error here can only be the shared one from the first
    // call.
    runTask(shared.get([]() -> QCoro::Task<> { co_return; }));
  } catch (...) {
    second = std::current_exception();
  }
  ASSERT_TRUE(first && second);
  // Equal exception pointers refer to one exception object, which is stricter than two errors with
  // the same text.
  EXPECT_EQ(first, second);
  EXPECT_THROW(std::rethrow_exception(second), FormatError);
}

TEST(RunOnWorker, GivesTheResultFromAnotherThreadAndKeepsTheErrorType) {
  QThread* const caller = QThread::currentThread();
  QFuture<QThread*> where = runOnWorker([] { return QThread::currentThread(); });
  // runTask takes a task, so a small coroutine awaits the future, which it holds as a parameter.
  EXPECT_NE(runTask([](QFuture<QThread*> f) -> QCoro::Task<QThread*> { co_return co_await f; }(where)), caller);

  QFuture<void> failing = runOnWorker([] { throw RangeError(u"out"_s); });
  try {
    runTask([](QFuture<void> f) -> QCoro::Task<> { co_await f; }(failing));
    ADD_FAILURE() << "no error";
  } catch (const RangeError& e) {
    EXPECT_EQ(e.message(), u"out"_s);
  }
}
