/*
 * Checks the window controller on real Qt windows, exit requests with signals raised in the test
 * process, and the message bar over timers the test advances itself. Window tests run each
 * controller task to its end and then compare the widget's state with what the registered
 * listeners were told. Exit tests pump the event loop after raising a signal, since the answer
 * arrives later than the raise. Listeners and observers are small local types that count or record
 * calls.
 */
#include "core/errors.h"
#include "fakes/fake_timers.h"
#include "fakes/fake_window.h"
#include "main/platform/app_exit_requests.h"
#include "main/platform/widget_window_controller.h"
#include "support/run_task.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QMainWindow>
#include <csignal>
#include <optional>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct CountingListener final : WindowListener {
  void onWindowClose() override { ++closes; }
  int closes = 0;
};

// Gives a fixed answer to every exit request and counts them, so a test can wait until it has been
// asked.
class AnsweringObserver final : public AppExitObserver {
 public:
  explicit AnsweringObserver(AppExitResponse answer) : answer_(answer) {}
  QCoro::Task<AppExitResponse> didRequestAppExit() override {
    ++asked;
    const AppExitResponse answer = answer_;  // not the member: docs/coroutines.md
    co_return answer;
  }
  int asked = 0;

 private:
  AppExitResponse answer_;
};

}  // namespace

TEST(WidgetWindow, AHeldCloseIsIgnoredAndReportedAndAReleasedOneCloses) {
  QMainWindow window;
  WidgetWindowController controller(&window);
  CountingListener listener;
  controller.addListener(&listener);
  runTask(controller.ensureInitialized());
  runTask(controller.setMinimumSize(QSize(320, 240)));
  runTask(controller.hideTitleBar());
  runTask(controller.show());
  EXPECT_EQ(window.minimumSize(), QSize(320, 240));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window.isVisible());

  runTask(controller.setPreventClose(true));
  // Two routes lead to the same hold: the widget's own close, then the controller's. Each is
  // refused and reported once, which makes the count of two below.
  EXPECT_FALSE(window.close());
  runTask(controller.close());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(listener.closes, 2);

  runTask(controller.setPreventClose(false));
  runTask(controller.close());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(listener.closes, 2);  // a close that is not held is not reported
}

// The start-up close with nothing to wait for: the release completes inside
// the held close's own report.
TEST(WidgetWindow, AReleaseFromWithinTheHeldCloseStillClosesTheWindow) {
  QMainWindow window;
  WidgetWindowController controller(&window);
  // Releases the hold and asks for a new close while the first close is still being delivered. The
  // second task is kept in `closing` and finished by the test after the outer close() has
  // returned; that outer call still reports false.
  struct Releasing final : WindowListener {
    WidgetWindowController* controller;
    std::optional<QCoro::Task<>> closing;
    void onWindowClose() override {
      runTask(controller->setPreventClose(false));
      closing.emplace(controller->close());
    }
  } listener;
  listener.controller = &controller;
  controller.addListener(&listener);
  runTask(controller.show());
  runTask(controller.setPreventClose(true));
  EXPECT_FALSE(window.close());
  // Stops the test if the listener was never told, since the next line would dereference an empty
  // optional.
  ASSERT_TRUE(listener.closing);
  runTask(std::move(*listener.closing));
  EXPECT_FALSE(window.isVisible());
}

TEST(WidgetWindow, MinimisedWindowsAreRestored) {
  QMainWindow window;
  WidgetWindowController controller(&window);
  runTask(controller.show());
  window.setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(runTask(controller.isMinimized()));
  runTask(controller.restore());
  EXPECT_FALSE(runTask(controller.isMinimized()));
  runTask(controller.focus());
}

// Records the window's events in order.
struct EventLog final : WindowListener {
  void onWindowMaximize() override { events << u"maximize"_s; }
  void onWindowUnmaximize() override { events << u"unmaximize"_s; }
  void onWindowMoved() override { events << u"moved"_s; }
  void onWindowResized() override { events << u"resized"_s; }
  void onWindowEnterFullScreen() override { events << u"enter full screen"_s; }
  void onWindowLeaveFullScreen() override { events << u"leave full screen"_s; }
  QStringList events;
};

TEST(WidgetWindow, StateChangesMovesAndResizesReachTheListeners) {
  QMainWindow window;
  WidgetWindowController controller(&window);
  EventLog log;
  controller.addListener(&log);

  // A hidden window takes its bounds and state and stays hidden.
  runTask(controller.setBounds(QRectF(40, 30, 800, 600)));
  runTask(controller.maximize());
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(runTask(controller.isMaximized()));
  EXPECT_TRUE(log.events.contains(u"maximize"_s)) << log.events.join(u' ').toStdString();

  runTask(controller.show());
  runTask(controller.unmaximize());
  // Lets the events of showing and unmaximizing arrive before the log is cleared, so that they do
  // not turn up in the exact list expected next.
  drainEvents();
  EXPECT_FALSE(runTask(controller.isMaximized()));
  EXPECT_EQ(runTask(controller.bounds()), QRectF(40, 30, 800, 600));
  log.events.clear();
  runTask(controller.setBounds(QRectF(60, 50, 700, 500)));
  // The extra parentheses keep the preprocessor from splitting the macro's arguments at the comma
  // inside the braces.
  EXPECT_EQ(log.events, (QStringList{u"moved"_s, u"resized"_s}));

  log.events.clear();
  runTask(controller.setFullScreen(true));
  EXPECT_TRUE(runTask(controller.isFullScreen()));
  runTask(controller.startDragging());  // ignored while full screen
  runTask(controller.setFullScreen(false));
  EXPECT_FALSE(runTask(controller.isFullScreen()));
  // Only the full-screen entries are compared, because moves and resizes may be logged in between.
  EXPECT_EQ(log.events.filter(u"full screen"_s), (QStringList{u"enter full screen"_s, u"leave full screen"_s}));

  runTask(controller.minimize());
  EXPECT_TRUE(runTask(controller.isMinimized()));
}

// Removing a listener during a report must not disturb the others. `first` leaves during the first
// close and stays at one, while `second` must still be told in that same round and again in the
// next, giving two.
TEST(WidgetWindow, AListenerMayRemoveItselfWhileTold) {
  FakeWindow window;
  struct SelfRemoving final : WindowListener {
    WindowController* window = nullptr;
    int closes = 0;
    void onWindowClose() override {
      ++closes;
      window->removeListener(this);
    }
  } first;
  first.window = &window;
  CountingListener second;
  window.addListener(&first);
  window.addListener(&second);
  window.preventClose = true;
  window.userCloses();
  window.userCloses();
  EXPECT_EQ(first.closes, 1);
  EXPECT_EQ(second.closes, 2);
}

TEST(AppExitRequests, SignalsAskTheObserverAndOnlyExitEndsTheLoop) {
  struct Case {
    const char* name;
    int signal;
    bool withObserver;
    AppExitResponse answer;
    bool quits;
  } cases[] = {
      {"SIGTERM, exit", SIGTERM, true, AppExitResponse::Exit, true},
      {"SIGINT, cancel", SIGINT, true, AppExitResponse::Cancel, false},
      {"SIGTERM before any observer", SIGTERM, false, AppExitResponse::Exit, true},
  };
  // Each pass has its own AppExitRequests, destroyed at the end of the pass; the next case can
  // install its handlers only because the previous instance has given them up.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int quits = 0;
    AppExitRequests requests([&quits] { ++quits; });
    requests.installSignalHandlers();
    AnsweringObserver observer(c.answer);
    if (c.withObserver) requests.setObserver(&observer);
    ASSERT_EQ(std::raise(c.signal), 0);
    // The cancel case never quits, so waiting for a quit would not work there; with an observer
    // the test waits for the question instead.
    if (c.withObserver) {
      pumpUntil([&observer] { return observer.asked == 1; });
    } else {
      pumpUntil([&quits] { return quits == 1; });
    }
    // Being asked is not yet being answered: this lets the reply take effect before the quits are
    // counted, and gives a wrong quit after Cancel the chance to show.
    drainEvents();
    EXPECT_EQ(quits, c.quits ? 1 : 0);
  }
}

// `first` must still be alive when `second` tries, as it is what holds the signals; the refusal is
// a StateError, not a silent takeover.
TEST(AppExitRequests, OnlyOneInstanceHoldsTheSignals) {
  AppExitRequests first([] {});
  first.installSignalHandlers();
  AppExitRequests second([] {});
  EXPECT_THROW(second.installSignalHandlers(), StateError);
}

TEST(MessageBarHost, OneBarANewMessageReplacesTheOldAndEachGoesAfterItsTime) {
  QMainWindow window;
  window.resize(400, 300);
  FakeTimers timers;
  MessageBarHost host(&window, timers);
  window.show();
  EXPECT_EQ(host.currentMessage(), u""_s);
  host.showMessage(u"<b>first</b>"_s);
  EXPECT_EQ(host.currentMessage(), u"<b>first</b>"_s);
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1: in a window 300 high
  // the bar ends at row 287.
  EXPECT_EQ(host.geometry().bottom(), window.height() - 1 - 12);  // floating, 12 above the bottom edge
  timers.advance(3000ms);
  host.showMessage(u"second"_s);
  // The default time is 4000 ms. The first message, shown at 0, would have expired at 4000, which
  // is 1000 ms into the second; the second must last from 3000 until 7000, so it is still there at
  // 6999.
  timers.advance(3999ms);
  EXPECT_EQ(host.currentMessage(), u"second"_s);  // the first message's timer went with it
  timers.advance(1ms);
  EXPECT_EQ(host.currentMessage(), u""_s);
  host.showMessage(u"short"_s, 500ms);
  timers.advance(500ms);
  EXPECT_EQ(host.currentMessage(), u""_s);
  // Three messages have been shown by now, so a single child also proves that labels do not pile
  // up with each new message.
  EXPECT_EQ(host.findChildren<QWidget*>().size(), 1);  // one bar, one label
}
