// The exit's unsaved-changes question: when it asks the screens' leave
// checks, and what the exit observer makes of their answers.
#include "main/exit/unsaved_changes_question.h"

#include "core/errors.h"
#include "fakes/fake_window.h"
#include "keyboard/unsaved_changes_guard.h"
#include "main/exit/dock_exit_observer.h"
#include "main_test_support.h"
#include "support/run_task.h"
#include "ui/foundation/navigator.h"

#include <gtest/gtest.h>
#include <QWidget>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QCoro::Task<bool> answered(bool mayLeave) { co_return mayLeave; }
// The co_return after the throw is what makes this a coroutine. The error is therefore stored in
// the task and surfaces when it is awaited, as with a real asynchronous check, and not at the
// call.
QCoro::Task<bool> broken() {
  throw StateError(u"the editor is gone"_s);
  co_return true;
}

// Holds the three things the question depends on: the key that finds the navigator, the guard with
// its checks, and the window whose visibility counts.
class ExitQuestion : public ::testing::Test {
 protected:
  // A check that records its context and answers `mayLeave`.
  void givenCheck(bool mayLeave) {
    guard.bind(makeLeaveCheck([this, mayLeave](QWidget* context) {
      asked.push_back(context);
      return answered(mayLeave);
    }));
  }
  // The app's navigator over an empty page, in a window that is shown or not.
  Navigator* givenNavigator(bool shown) {
    // Replaces the window of an earlier call and destroys its navigator, so the key must be
    // attached to the new one.
    window = std::make_unique<QWidget>();
    auto* navigator = new Navigator(new QWidget, window.get());
    key.attach(navigator);
    window->resize(400, 300);
    if (shown) window->show();
    return navigator;
  }
  // The time limit turns a question that never gets an answer into a failure instead of a hang.
  bool ask() { return runTask(confirmExitWithUnsavedChanges(key, guard), 5s); }

  NavigatorKey key{u"app navigator"_s};
  UnsavedChangesGuard guard;
  std::unique_ptr<QWidget> window;
  std::vector<QWidget*> asked;
};

}  // namespace

TEST_F(ExitQuestion, WithoutAShownNavigatorItLeavesWithoutAsking) {
  // The check would refuse, so a true answer can only mean that it was not consulted.
  givenCheck(false);
  EXPECT_TRUE(ask()) << "no navigator yet";
  givenNavigator(false);
  EXPECT_TRUE(ask()) << "a navigator that is not shown";
  EXPECT_TRUE(asked.empty());
}

TEST_F(ExitQuestion, WithAShownNavigatorTheChecksDecideWithTheNavigatorAsContext) {
  for (bool mayLeave : {true, false}) {
    SCOPED_TRACE(mayLeave ? "allowed" : "refused");
    // Drops the check bound in the previous round, which would otherwise still answer alongside
    // the new one.
    guard.resetForTesting();
    asked.clear();
    Navigator* navigator = givenNavigator(true);
    givenCheck(mayLeave);
    EXPECT_EQ(ask(), mayLeave);
    // Exactly one entry shows that the check ran once, and that its context was the navigator and
    // not the window around it.
    EXPECT_EQ(asked, std::vector<QWidget*>{navigator});
  }
}

TEST_F(ExitQuestion, TheExitObserverKeepsRefusedChangesAndClosesPastAFailingCheck) {
  struct Case {
    const char* name;
    std::function<QCoro::Task<bool>()> check;
    AppExitResponse response;
    QString firstLine;
  };
  // A refusal cancels the exit, while a check that throws must not trap the user in the app: it is
  // logged with its message and the exit goes ahead.
  const Case cases[] = {
      {"refused", [] { return answered(false); }, AppExitResponse::Cancel, u"exit: refused, unsaved changes kept"_s},
      {"failing", [] { return broken(); }, AppExitResponse::Exit,
       u"exit: unsaved-changes check failed, closing anyway: the editor is gone"_s},
  };
  // The navigator has to be shown, or the question would answer true without reaching either
  // check.
  givenNavigator(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guard.resetForTesting();
    guard.bind(makeLeaveCheck([check = c.check](QWidget*) { return check(); }));
    FakeWindow fakeWindow;
    ExitCollaborators collaborators;
    collaborators.window = &fakeWindow;
    // Short limits keep the exit's timed steps from slowing the test.
    collaborators.limits = ExitLimits{30ms, 30ms, 30ms, 30ms};
    collaborators.confirmLeave = [this] { return confirmExitWithUnsavedChanges(key, guard); };
    DockExitObserver observer(collaborators);
    testing::internal::CaptureStderr();
    const AppExitResponse response = runTask(observer.didRequestAppExit(), 5s);
    const QStringList lines = exitLines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(response, c.response);
    // first() on an empty list is undefined, hence the assertion before it.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), c.firstLine);
  }
}
