// The hub's action runner over the window's real message host: one action
// at a time, and each kind of failure told in its own words.

#include "screens/band_hub/band_hub_runner.h"

#include "auth/auth_service.h"
#include "band_service/join_api_client.h"
#include "core/time_limit.h"
#include "menu/test_root.h"
#include "net/network_failure.h"
#include "records/entity_limits.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QFuture>
#include <QPromise>
#include <functional>
#include <stdexcept>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

const QString kCreate = u"Create band failed"_s;

// A run started now, whose answer the test collects later.
struct Started {
  // Shared with the coroutine, so its answer has a place to go however long the run takes. It is
  // declared before the task because the task's initialiser uses it.
  std::shared_ptr<std::optional<bool>> out = std::make_shared<std::optional<bool>>();
  QCoro::Task<> task;
  // A QCoro task runs at once up to its first wait, so a held action is already under way when the
  // constructor returns.
  explicit Started(QCoro::Task<bool> run) : task(collect(std::move(run), out)) {}
  static QCoro::Task<> collect(QCoro::Task<bool> run, std::shared_ptr<std::optional<bool>> out) {
    *out = co_await std::move(run);
  }
  // Runs the event loop until the answer is there. Without an answer it gives false, so a test
  // that expects true fails instead of reading an empty optional.
  bool value() {
    pumpUntil([this] { return out->has_value(); });
    return out->value_or(false);
  }
};

// Holds an action until released.
struct Gate {
  // The promise is started here, and its future finishes when release is called; until then
  // whoever awaits pass stays suspended.
  std::shared_ptr<QPromise<void>> promise = [] {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    return p;
  }();
  QCoro::Task<> pass() const {
    QFuture<void> future = promise->future();
    co_await future;
  }
  void release() { promise->finish(); }
};

class BandHubRunnerTest : public MenuTestRoot {
 protected:
  void SetUp() override {
    MenuTestRoot::SetUp();
    // The hub is a child of the window so that the runner can reach the window's message host from
    // it.
    hub = new QWidget(window.get());
    runner = std::make_unique<BandHubRunner>(hub, [this] { ++busyChanges; });
  }
  void TearDown() override {
    // The runner works on the hub, so it goes before the window that owns the hub.
    runner.reset();
    MenuTestRoot::TearDown();
  }
  // The co_return makes the lambda a coroutine although it is never reached. The error therefore
  // comes out when the task is awaited, as with a real action, and not from the call itself.
  static std::function<QCoro::Task<>()> failingWith(std::exception_ptr error) {
    return [error]() -> QCoro::Task<> {
      std::rethrow_exception(error);
      co_return;
    };
  }
  QString shown() const { return bars->currentMessage(); }

  QPointer<QWidget> hub;
  std::unique_ptr<BandHubRunner> runner;
  int busyChanges = 0;
};

// `sessionLost` is the optional last argument of run: the words to show when the failure means
// that the user's session could not be confirmed.
struct FailureCase {
  const char* name;
  std::exception_ptr error;
  std::optional<QString> sessionLost;
  // The message shown after the failure; empty: none.
  QString shown;
};

TEST_F(BandHubRunnerTest, EachKindOfFailureShowsItsOwnMessage) {
  // A given `sessionLost` text replaces the usual words for a timed-out sign-in and for the state
  // error "Not signed in". The same error type with other text, such as "Band is gone", gets the
  // general sentence after the label. Limit, band service and auth errors show their own message,
  // and a cancelled sign-in shows none.
  const std::vector<FailureCase> cases = {
      {"limit",
       std::make_exception_ptr(InputLimitException(u"Band name is too long."_s)),
       {},
       u"Band name is too long."_s},
      {"sign-in timed out",
       std::make_exception_ptr(SignInCancelledException(true)),
       {},
       u"Sign-in timed out - try again"_s},
      {"sign-in timed out, session lost", std::make_exception_ptr(SignInCancelledException(true)),
       u"Couldn't confirm it's you - nothing was deleted. Try again."_s,
       u"Couldn't confirm it's you - nothing was deleted. Try again."_s},
      {"sign-in cancelled", std::make_exception_ptr(SignInCancelledException(false)), {}, {}},
      {"band service refusal",
       std::make_exception_ptr(JoinApiException(409, u"band_full"_s, {.bandName = u"Rust"_s})),
       {},
       JoinApiException(409, u"band_full"_s, {.bandName = u"Rust"_s}).message()},
      {"auth",
       std::make_exception_ptr(AuthException(u"That account is disabled."_s)),
       {},
       u"That account is disabled."_s},
      {"not signed in",
       std::make_exception_ptr(StateError(u"Not signed in"_s)),
       {},
       u"Couldn't verify your session - sign out from the menu above, then try again."_s},
      {"not signed in, session lost", std::make_exception_ptr(StateError(u"Not signed in"_s)),
       u"Couldn't delete - your session couldn't be verified. The band was NOT deleted."_s,
       u"Couldn't delete - your session couldn't be verified. The band was NOT deleted."_s},
      {"other state error",
       std::make_exception_ptr(StateError(u"Band is gone"_s)),
       {},
       kCreate + u". Try again in a moment."_s},
      {"offline",
       std::make_exception_ptr(NetworkTransportError(u"Host unreachable"_s)),
       {},
       kCreate + u". You're offline. Try again when you're back online."_s},
      {"time-out",
       std::make_exception_ptr(TimeoutError(u"Timed out"_s)),
       {},
       kCreate + u". You're offline. Try again when you're back online."_s},
      {"anything else",
       std::make_exception_ptr(std::runtime_error("disk full")),
       {},
       kCreate + u". Try again in a moment."_s},
  };
  for (const FailureCase& c : cases) {
    // Without this, the message of the case before could still be showing and would break the
    // cases that expect none.
    bars->removeCurrentMessage();
    // A failure may write to the debug log on stderr; the capture takes that text for the length
    // of the run.
    CapturedStderr log;
    const bool done = runTask(runner->run(failingWith(c.error), kCreate, c.sessionLost));
    log.finish();
    EXPECT_FALSE(done) << c.name;
    // A failed action must also free the runner, or every later action would be refused.
    EXPECT_FALSE(runner->busy()) << c.name;
    EXPECT_EQ(shown(), c.shown) << c.name;
  }
}

TEST_F(BandHubRunnerTest, ALimitMessageLeavesTheMessageShowingAloneWhileOtherFailuresReplaceIt) {
  bars->showMessage(u"Invite copied - paste it into your band's chat"_s);
  // A cancelled sign-in has nothing to say, so the message already showing stays. The limit
  // failure that follows has a text and takes its place.
  runTask(runner->run(failingWith(std::make_exception_ptr(SignInCancelledException(false))), kCreate));
  EXPECT_EQ(shown(), u"Invite copied - paste it into your band's chat"_s);
  runTask(runner->run(failingWith(std::make_exception_ptr(InputLimitException(u"Too long."_s))), kCreate));
  EXPECT_EQ(shown(), u"Too long."_s);
}

TEST_F(BandHubRunnerTest, ASecondActionWhileOneRunsAnswersFalseAndRunsNothing) {
  Gate gate;
  int ran = 0;
  // The first action counts itself and then waits at the gate, so the runner is held busy for the
  // second call.
  Started first(runner->run(
      [&]() -> QCoro::Task<> {
        ++ran;
        co_await gate.pass();
      },
      kCreate));
  EXPECT_TRUE(runner->busy());
  // The refusal comes at once, while the gate is still closed. The count stays at 1, which shows
  // that the second action's body was not entered.
  EXPECT_FALSE(runTask(runner->run(
      [&]() -> QCoro::Task<> {
        ++ran;
        co_return;
      },
      u"Rename failed"_s)));
  EXPECT_EQ(ran, 1);
  gate.release();
  EXPECT_TRUE(first.value());
  EXPECT_FALSE(runner->busy());
  // One change when the first action starts and one when it ends; the refused run reports none.
  EXPECT_EQ(busyChanges, 2);
  EXPECT_TRUE(shown().isEmpty());
}

TEST_F(BandHubRunnerTest, AHubClosedWhileTheActionRanShowsNothingAndLeavesBusyAlone) {
  Gate gate;
  Started running(runner->run(
      [&gate]() -> QCoro::Task<> {
        co_await gate.pass();
        throw std::runtime_error("late");
      },
      kCreate));
  ASSERT_TRUE(runner->busy());
  // The hub goes while the action still waits, so the error thrown after the release finds no
  // widget to report to.
  delete hub;
  gate.release();
  EXPECT_FALSE(running.value());
  // Busy stays set and the count stays at 1, the change from the start: once the hub is gone, the
  // runner no longer touches its state or calls back.
  EXPECT_TRUE(runner->busy());
  EXPECT_TRUE(shown().isEmpty());
  EXPECT_EQ(busyChanges, 1);
}

// A widget without a window around it has no message host. Looking for one throws a StateError,
// which reaches the caller in place of the action's own runtime_error, and busy has to be cleared
// even then. The busy callback is left empty, which the runner accepts.
TEST_F(BandHubRunnerTest, AFailureWithoutAMessageHostClearsBusyAndReachesTheCaller) {
  QWidget lone;
  BandHubRunner alone(&lone, {});
  EXPECT_THROW(runTask(alone.run(failingWith(std::make_exception_ptr(std::runtime_error("x"))), kCreate)), StateError);
  EXPECT_FALSE(alone.busy());
}

TEST(BandHubFailureMessage, WritesTheLabelTheErrorAndTheStackToTheDebugLog) {
  CapturedStderr log;
  const std::exception_ptr error = std::make_exception_ptr(StateError(u"Band row vanished"_s));
  // The returned text is for the user and leaves out the error's own words; those go to the log
  // along with the stack, as checked below.
  EXPECT_EQ(bandHubFailureMessage(u"Rename failed"_s, error, u"at qv::renameBand (src/band/x.cpp:3)"_s),
            u"Rename failed. Try again in a moment."_s);
  const QString written = log.finish();
  EXPECT_TRUE(written.contains(u"Rename failed: Band row vanished"_s)) << written.toStdString();
  EXPECT_TRUE(written.contains(u"at qv::renameBand (src/band/x.cpp:3)"_s)) << written.toStdString();
}

}  // namespace
