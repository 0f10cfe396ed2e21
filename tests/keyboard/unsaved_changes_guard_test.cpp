// The leave checks: the order they are asked in, what changes during a
// walk, and how a failure ends it.
#include "keyboard/unsaved_changes_guard.h"

#include "core/errors.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <QWidget>
#include <map>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

enum class Answer { allow, refuse, fail, pending };

// As a coroutine it keeps a thrown StateError in its task, so the failure surfaces where the guard
// awaits the check, not where the check is called. The future is taken by value and so lives in
// the coroutine's frame while it waits.
QCoro::Task<bool> answerWith(Answer answer, QFuture<bool> pending) {
  if (answer == Answer::fail) throw StateError(u"the check broke"_s);
  if (answer == Answer::pending) {
    const bool given = co_await pending;
    co_return given;
  }
  co_return answer == Answer::allow;
}

class LeaveGuard : public ::testing::Test {
 protected:
  // A check named `name` that records being asked (and with which context)
  // and answers as given; a pending one waits for answer(name, ...).
  LeaveCheck given(const QString& name, Answer answer) {
    // Shared between the check's callback and the promises map, so that answer() can complete the
    // future the callback handed out. A later check with the same name replaces the entry, and
    // answer() then reaches only that one.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    promises[name] = promise;
    return makeLeaveCheck([this, name, answer, promise](QWidget* context) {
      asked << name;
      contexts.push_back(context);
      return answerWith(answer, promise->future());
    });
  }
  void answer(const QString& name, bool mayLeave) {
    // The result goes in before finish(), because a finished promise takes no more results. The
    // name must have been passed to given() first; otherwise the map yields a null pointer.
    promises[name]->addResult(mayLeave);
    promises[name]->finish();
  }
  // Binds the checks in the order given.
  void bound(std::initializer_list<LeaveCheck> checks) {
    // The last check in the list is the newest and so the first to be asked.
    for (const LeaveCheck& check : checks) guard.bind(check);
  }
  bool confirm() { return runTask(guard.confirmLeave(&context), 5s); }

  UnsavedChangesGuard guard;
  QWidget context;
  QStringList asked;
  std::vector<QWidget*> contexts;
  std::map<QString, std::shared_ptr<QPromise<bool>>> promises;
};

}  // namespace

TEST_F(LeaveGuard, NewestIsAskedFirstAndTheFirstRefusalEndsTheWalk) {
  struct Case {
    const char* name;
    Answer a, b, c;
    bool expected;
    QStringList asked;
  };
  const Case cases[] = {
      {"the newest refuses", Answer::allow, Answer::allow, Answer::refuse, false, {u"C"_s}},
      {"the middle refuses", Answer::allow, Answer::refuse, Answer::allow, false, {u"C"_s, u"B"_s}},
      {"all allow", Answer::allow, Answer::allow, Answer::allow, true, {u"C"_s, u"B"_s, u"A"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The guard is shared by the three rounds; without the reset, the checks of the round before
    // would still be bound and asked.
    guard.resetForTesting();
    asked.clear();
    contexts.clear();
    bound({given(u"A"_s, c.a), given(u"B"_s, c.b), given(u"C"_s, c.c)});
    EXPECT_EQ(confirm(), c.expected);
    EXPECT_EQ(asked, c.asked);
    for (QWidget* w : contexts) EXPECT_EQ(w, &context) << "each check gets the context";
  }
}

TEST_F(LeaveGuard, WithoutChecksLeavingIsAllowed) { EXPECT_TRUE(confirm()); }

TEST_F(LeaveGuard, AChangeDuringTheWalk_AnUnboundCheckIsSkippedAndANewOneWaitsForTheNextWalk) {
  const LeaveCheck a = given(u"A"_s, Answer::allow);
  const LeaveCheck b = given(u"B"_s, Answer::allow);
  bound({a, b, given(u"C"_s, Answer::pending)});
  QCoro::Task<bool> walking = guard.confirmLeave(&context);
  // Waits until the walk is held at C, so that the changes below really fall in the middle of it.
  pumpUntil([this] { return asked == QStringList{u"C"_s}; });
  // B is bound but not yet asked, so it drops out of the running walk. D, though the newest, is
  // left for the next one.
  guard.unbind(b);
  guard.bind(given(u"D"_s, Answer::allow));
  answer(u"C"_s, true);
  EXPECT_TRUE(runTask(std::move(walking), 5s));
  EXPECT_EQ(asked, (QStringList{u"C"_s, u"A"_s}));
  asked.clear();
  // C's promise is already finished, so this walk gets its stored answer without another answer()
  // call.
  EXPECT_TRUE(confirm());
  EXPECT_EQ(asked, (QStringList{u"D"_s, u"C"_s, u"A"_s})) << "the next walk asks the new check";
}

TEST_F(LeaveGuard, UnbindRemovesTheLastOccurrenceOnlyAndIgnoresUnknownChecks) {
  const LeaveCheck a = given(u"A"_s, Answer::allow);
  const LeaveCheck b = given(u"B"_s, Answer::allow);
  bound({a, b, a});
  // With a, b, a bound, the index found is that of the last occurrence, 2; after one unbind a, b
  // remain and it is 0.
  EXPECT_EQ(guard.indexOf(a), 2);
  EXPECT_EQ(guard.indexOf(given(u"X"_s, Answer::allow)), -1);
  guard.unbind(a);
  EXPECT_EQ(guard.indexOf(a), 0) << "the earlier binding stays";
  guard.unbind(given(u"X"_s, Answer::allow));
  EXPECT_EQ(guard.indexOf(a), 0);
  EXPECT_EQ(guard.indexOf(b), 1);
  // A copy of the callback is another check: identity, not equality.
  guard.unbind(makeLeaveCheck(*a));
  EXPECT_EQ(guard.indexOf(a), 0);
  EXPECT_TRUE(confirm());
  EXPECT_EQ(asked, (QStringList{u"B"_s, u"A"_s}));
}

TEST_F(LeaveGuard, AFailingCheckFailsTheQuestionAndAsksNoMore) {
  // The walk goes C, B, A: C allows, B throws, and A must not be asked.
  bound({given(u"A"_s, Answer::allow), given(u"B"_s, Answer::fail), given(u"C"_s, Answer::allow)});
  try {
    confirm();
    FAIL() << "the failure should reach the caller";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), u"the check broke"_s);
  }
  EXPECT_EQ(asked, (QStringList{u"C"_s, u"B"_s}));
}

TEST_F(LeaveGuard, AContextDestroyedDuringTheWalk_TheLaterChecksGetNone) {
  auto* screen = new QWidget;
  bound({given(u"A"_s, Answer::allow), given(u"B"_s, Answer::pending)});
  QCoro::Task<bool> walking = guard.confirmLeave(screen);
  pumpUntil([this] { return !asked.isEmpty(); });
  // Deleted while B's answer is outstanding. The guard has to notice this before it asks A, which
  // would otherwise receive a dangling pointer.
  delete screen;
  answer(u"B"_s, true);
  EXPECT_TRUE(runTask(std::move(walking), 5s));
  ASSERT_EQ(contexts.size(), 2u);
  // Only the second entry is examined, as the first still holds the address of the deleted widget.
  EXPECT_EQ(contexts[1], nullptr);
}
