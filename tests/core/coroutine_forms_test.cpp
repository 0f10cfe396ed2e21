// The coroutine forms that docs/coroutines.md calls safe under GCC 12, each
// run with awaited tasks that have already finished and with ones that
// suspend first. A frame GCC forgot to free keeps the Tracked parameter it
// holds alive, and LeakSanitizer names it at exit (had the awaited task
// suspended, resuming crashes instead); a value destroyed twice drives the
// count below zero.
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorogenerator.h>
#include <qcoro/qcorotimer.h>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Counts the objects alive, whatever copied them.
struct Tracked {
  Tracked() { ++live; }
  Tracked(const Tracked&) { ++live; }
  ~Tracked() { --live; }
  static inline int live = 0;
};

constexpr bool kSuspendsOrNot[] = {false, true};

QCoro::Task<> maybeSuspend(bool suspends) {
  if (suspends) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
}

QCoro::Task<int> valueOf(int value, bool suspends) {
  const Tracked inFrame;
  co_await maybeSuspend(suspends);
  co_return value;
}

// The condition forms of the tree, each in a coroutine whose one local is
// the awaited task (a parameter is no local): plain, negated, compared with
// a co_return in the branch, and moved; then a value awaited into a local.
QCoro::Task<int> plainCondition(bool suspends, Tracked) {
  auto task = valueOf(1, suspends);
  if (co_await task) co_return 1;
  co_return 0;
}

QCoro::Task<int> negatedCondition(bool suspends, Tracked) {
  auto task = valueOf(0, suspends);
  if (!co_await task) co_return 1;
  co_return 0;
}

QCoro::Task<int> comparedCondition(bool suspends, Tracked) {
  auto task = valueOf(0, suspends);
  if (co_await task == 0) co_return 1;
  co_return 0;
}

QCoro::Task<int> movedCondition(bool suspends, Tracked) {
  auto task = valueOf(1, suspends);
  if (co_await std::move(task)) co_return 1;
  co_return 0;
}

QCoro::Task<int> valueIntoALocal(bool suspends, Tracked) {
  const int value = co_await valueOf(1, suspends);
  if (value) co_return 1;
  co_return 0;
}

// A lambda and an aggregate that own text, each made in a statement of its
// own and only then passed into the awaited call.
struct Query {
  QString text;
  Tracked held;
};

QCoro::Task<QString> callWith(std::function<QString(const Query&)> fn, Query query, bool suspends) {
  co_await maybeSuspend(suspends);
  co_return fn(query);
}

QCoro::Task<QString> capturesMadeBeforeTheAwait(bool suspends) {
  const QString suffix = u" kept"_s;
  auto join = [suffix, held = Tracked()](const Query& q) { return q.text + suffix; };
  const Query query{.text = u"text"_s, .held = {}};
  auto calling = callWith(join, query, suspends);
  co_return co_await calling;
}

class Holder {
 public:
  QCoro::Task<std::shared_ptr<int>> shared(bool suspends) {
    co_await maybeSuspend(suspends);
    std::shared_ptr<int> copy = value_;
    co_return copy;
  }
  const std::shared_ptr<int>& value() const { return value_; }

 private:
  std::shared_ptr<int> value_ = std::make_shared<int>(7);
};

struct Entry {
  QStringList names;
  QString text;
};

QCoro::Generator<Entry> entries() {
  for (int i = 0; i < 3; ++i) {
    Entry entry{.names = {QString::number(i)}, .text = QString(40, QChar(u'a' + i))};
    co_yield entry;
  }
}

}  // namespace

TEST(CoroutineForms, TaskHeldInALocalAwaitedInCondition_ReadyOrSuspending_TakesTheBranchAndFreesTheFrame) {
  for (const bool suspends : kSuspendsOrNot) {
    SCOPED_TRACE(suspends ? "suspending" : "ready");
    for (auto form : {plainCondition, negatedCondition, comparedCondition, movedCondition, valueIntoALocal}) {
      EXPECT_EQ(runTask(form(suspends, Tracked())), 1);
      EXPECT_EQ(Tracked::live, 0);
    }
  }
}

TEST(CoroutineForms, LambdaAndAggregateMadeBeforeTheAwait_ReadyOrSuspending_DestroyedOnceWithTheirText) {
  for (const bool suspends : kSuspendsOrNot) {
    SCOPED_TRACE(suspends ? "suspending" : "ready");
    EXPECT_EQ(runTask(capturesMadeBeforeTheAwait(suspends)), u"text kept"_s);
    EXPECT_EQ(Tracked::live, 0);
  }
}

TEST(CoroutineForms, CoReturnOfACopiedMember_ReadyOrSuspending_LeavesTheMember) {
  for (const bool suspends : kSuspendsOrNot) {
    SCOPED_TRACE(suspends ? "suspending" : "ready");
    Holder holder;
    const std::shared_ptr<int> returned = runTask(holder.shared(suspends));
    ASSERT_NE(holder.value(), nullptr);
    EXPECT_EQ(returned, holder.value());
  }
}

TEST(CoroutineForms, CoYieldOfALocal_ConsumerReadsEveryValueWhole) {
  int i = 0;
  for (const Entry& entry : entries()) {
    EXPECT_EQ(entry.names, QStringList{QString::number(i)});
    EXPECT_EQ(entry.text, QString(40, QChar(u'a' + i)));
    ++i;
  }
  EXPECT_EQ(i, 3);
}
