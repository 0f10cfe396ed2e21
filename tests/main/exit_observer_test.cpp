/*
 * Runs the exit teardown against a fake window, fake players and scripted actions, and compares
 * the lines it writes to standard error. A close reaches the start-up coordinator listening on the
 * window and, once handOver has run, the observer, which takes the unsaved-changes question, the
 * cloud stop, the players, the last writes and the database in turn before the window closes. The
 * fixture's collaborators are filled in before the observer is built from them. The exit flag and
 * the first-run seeding are process-wide state, so they outlive a single teardown.
 */
#include "core/errors.h"
#include "core/exit_flag.h"
#include "core/process_state.h"
#include "fakes/fake_file_dialog_facility.h"
#include "fakes/fake_window.h"
#include "main/exit/dock_exit_observer.h"
#include "main/exit/first_run_seeding.h"
#include "main/exit/startup_close_coordinator.h"
#include "main_test_support.h"
#include "support/run_task.h"
#include "ui/file_dialogs.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <QWidget>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// How a fake action ends: at once, never, or with an error of this text.
struct Ending {
  enum Kind { Done, Never, Fails } kind = Done;
  QString error;
};
const Ending kDone{};
const Ending kNever{Ending::Never, {}};
Ending fails(const QString& error) { return {Ending::Fails, error}; }

// Everything is taken by value because the coroutine can stay suspended long after the call; the
// counter behind runs has to outlive it. The count goes up before the ending is looked at, so an
// action that never ends or fails is counted too.
QCoro::Task<> endAs(Ending ending, QFuture<void> never, int* runs) {
  ++*runs;
  if (ending.kind == Ending::Never) co_await never;
  if (ending.kind == Ending::Fails) throw StateError(ending.error);
}

class FakePlayer final : public DockedPlayer {
 public:
  FakePlayer(bool loaded, Ending ending, QFuture<void> never) : loaded_(loaded), ending_(ending), never_(never) {}
  bool hasTrackLoaded() const override { return loaded_; }
  QCoro::Task<> stop() override { return endAs(ending_, never_, &stops); }
  // Counts calls to stop, not completed stops, and is public so a test can check that a player was
  // stopped just once.
  int stops = 0;

 private:
  bool loaded_;
  Ending ending_;
  QFuture<void> never_;
};

class ExitTeardown : public ::testing::Test {
 public:  // the case tables reach in
  void SetUp() override {
    never_ = std::make_shared<QPromise<void>>();
    // Started but not finished, so whatever awaits its future stays suspended until TearDown.
    never_->start();
    collaborators.window = &window;
    // Short limits let the cases with an action that never ends reach their timeout within
    // milliseconds.
    collaborators.limits = ExitLimits{30ms, 30ms, 30ms, 30ms};
    // The default close succeeds at once; a case that needs a slow or failing one replaces it
    // after SetUp.
    collaborators.closeDatabase = action(kDone, &closes);
  }
  // Finishing the promise lets the actions still suspended on it run to their end.
  void TearDown() override { never_->finish(); }

  // The returned action can be called repeatedly: each call starts a new task with the same ending
  // and adds one to the same counter.
  ExitAction action(Ending ending, int* runs) {
    QFuture<void> never = never_->future();
    return [ending, never, runs] { return endAs(ending, never, runs); };
  }
  std::shared_ptr<FakePlayer> player(bool loaded, Ending ending) {
    return std::make_shared<FakePlayer>(loaded, ending, never_->future());
  }

  // The observer handed over by an armed start-up coordinator, as start-up
  // leaves them.
  void handOver() {
    observer = std::make_unique<DockExitObserver>(collaborators);
    coordinator = std::make_unique<StartupCloseCoordinator>(window);
    window.addListener(coordinator.get());
    // An unarmed coordinator lets a close straight through, so arming comes before the observer
    // takes over.
    runTask(coordinator->arm());
    coordinator->handOver(observer.get());
  }

  // Closes the window and gives the exit lines once it has closed.
  QStringList closeWindow() {
    testing::internal::CaptureStderr();
    window.userCloses();
    // The teardown runs on the event loop, so the loop is pumped until the window reports closed.
    // A refused close would never get there; tests that expect a refusal call userCloses and
    // drainEvents instead.
    pumpUntil([this] { return window.closed; });
    // Measured times differ from run to run, so they are replaced by N before the lines are
    // compared.
    return withoutMilliseconds(exitLines(testing::internal::GetCapturedStderr()));
  }

  // Members are destroyed in reverse order, so the coordinator goes before the observer it was
  // given, and both go before this window.
  FakeWindow window;
  ExitCollaborators collaborators;
  std::unique_ptr<DockExitObserver> observer;
  std::unique_ptr<StartupCloseCoordinator> coordinator;
  int closes = 0;
  std::shared_ptr<QPromise<void>> never_;  // finished at the end of each test
};

}  // namespace

TEST_F(ExitTeardown, AWindowCloseWithoutTheCloudRunsEveryStageInOrder) {
  handOver();
  EXPECT_FALSE(isExitInFlight());
  // No quiesce action is set, hence the skipped cloud stage, and no players are set, hence 0
  // docks. Both stages still leave their line.
  EXPECT_EQ(closeWindow(),
            QStringList({u"exit: teardown started via window close"_s, u"exit: firestore not initialised, skipped"_s,
                         u"exit: 0 dock(s) torn down in N ms"_s, u"exit: database closed in N ms"_s}));
  EXPECT_TRUE(isExitInFlight());
  EXPECT_EQ(closes, 1);
  // The held close is released before the window is closed.
  EXPECT_EQ(window.calls.mid(window.calls.size() - 2), QStringList({u"setPreventClose(false)"_s, u"close"_s}));
}

TEST_F(ExitTeardown, EachStageLogsItsOutcomeAndTheNextStageRuns) {
  struct Case {
    const char* name;
    std::function<void(ExitTeardown&)> given;
    // Only the lines that matter to the case, which have to follow one another directly in the
    // output. The "10 s" in the slow close line is fixed text: the limit in force here is 30 ms.
    QStringList lines;
  } cases[] = {
      {"quiesced",
       [](ExitTeardown& t) { t.collaborators.quiesce = t.action(kDone, &t.closes); },
       {u"exit: firestore quiesced in N ms"_s, u"exit: 0 dock(s) torn down in N ms"_s}},
      {"quiesce times out",
       [](ExitTeardown& t) { t.collaborators.quiesce = t.action(kNever, &t.closes); },
       {u"exit: firestore engine stop timed out after N ms"_s, u"exit: 0 dock(s) torn down in N ms"_s}},
      {"quiesce fails",
       [](ExitTeardown& t) { t.collaborators.quiesce = t.action(fails(u"engine gone"_s), &t.closes); },
       {u"exit: firestore engine stop failed, exiting anyway: engine gone"_s, u"exit: 0 dock(s) torn down in N ms"_s}},
      {"two loaded players, one unloaded",
       [](ExitTeardown& t) {
         // The unloaded player is left out of the count: three players, two loaded, so the line
         // says 2.
         t.collaborators.players = {t.player(true, kDone), t.player(false, kDone), t.player(true, kDone)};
       },
       {u"exit: firestore not initialised, skipped"_s, u"exit: 2 dock(s) torn down in N ms"_s}},
      {"two loaded players time out",
       [](ExitTeardown& t) {
         // One stop that never ends makes the whole stage time out, and the line counts both
         // loaded players although the second stopped at once.
         t.collaborators.players = {t.player(true, kNever), t.player(true, kDone)};
       },
       {u"exit: firestore not initialised, skipped"_s, u"exit: 2 dock(s) timed out after N ms"_s}},
      {"a player fails to stop",
       [](ExitTeardown& t) {
         // A failing stop turns the stage's line into the failure with its text, in place of a
         // count.
         t.collaborators.players = {t.player(true, fails(u"stuck"_s)), t.player(true, kDone)};
       },
       {u"exit: firestore not initialised, skipped"_s, u"exit: dock teardown failed, exiting anyway: stuck"_s}},
      {"seeding fails",
       [](ExitTeardown&) {
         QPromise<void> seeding;
         seeding.start();
         seeding.setException(std::make_exception_ptr(StateError(u"sample library unreadable"_s)));
         seeding.finish();
         // The seeding is not one of the collaborators: it is registered process-wide and has
         // already failed when the teardown looks at it.
         setFirstRunSeeding(seeding.future());
       },
       {u"exit: 0 dock(s) torn down in N ms"_s, u"exit: initial seeding failed: sample library unreadable"_s}},
      {"last writes time out",
       [](ExitTeardown& t) { t.collaborators.lastWrites = t.action(kNever, &t.closes); },
       {u"exit: 0 dock(s) torn down in N ms"_s, u"exit: pre-close writes timed out, closing anyway"_s}},
      {"last writes fail",
       [](ExitTeardown& t) { t.collaborators.lastWrites = t.action(fails(u"marker"_s), &t.closes); },
       {u"exit: 0 dock(s) torn down in N ms"_s, u"exit: pre-close writes failed, closing anyway: marker"_s}},
      {"database close too slow",
       [](ExitTeardown& t) { t.collaborators.closeDatabase = t.action(kNever, &t.closes); },
       {u"exit: 0 dock(s) torn down in N ms"_s,
        u"exit: DATABASE CLOSE ABANDONED after N ms (10 s timeout); exiting anyway"_s}},
      {"database close fails",
       [](ExitTeardown& t) { t.collaborators.closeDatabase = t.action(fails(u"disk I/O error"_s), &t.closes); },
       {u"exit: 0 dock(s) torn down in N ms"_s, u"exit: database close failed, exiting anyway: disk I/O error"_s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Releases the actions the last case left suspended before SetUp replaces the promise they
    // wait on.
    TearDown();
    resetProcessStateForTesting();  // each case is a teardown of its own
    window = FakeWindow();
    // Drops the actions and players of the case before, so that a stage it slowed or broke runs
    // normally again.
    collaborators = ExitCollaborators();
    SetUp();
    // Has to come after SetUp, which would overwrite a case's own closeDatabase, and before
    // handOver, which builds the observer from the collaborators.
    c.given(*this);
    handOver();
    const QStringList lines = closeWindow();
    ASSERT_GE(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.first(), u"exit: teardown started via window close"_s);
    // Each case's lines stand in the teardown in the given order.
    const qsizetype at = lines.indexOf(c.lines.first());
    ASSERT_GE(at, 0) << lines.join(u'\n').toStdString();
    // When the last writes time out, the lines begin with the start, the skipped cloud stage and
    // the docks, so at is 2 and the two lines from there must be the docks and the timeout.
    EXPECT_EQ(lines.mid(at, c.lines.size()), c.lines) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(window.closed);
  }
}

TEST_F(ExitTeardown, AnOpenFileDialogRefusesTheCloseAndNothingElseHappens) {
  collaborators.fileDialogOpen = [] { return true; };
  handOver();
  testing::internal::CaptureStderr();
  window.userCloses();
  // Nothing will signal a refusal, so the queue is simply emptied; a teardown wrongly begun would
  // show in the checks below.
  drainEvents();
  EXPECT_EQ(exitLines(testing::internal::GetCapturedStderr()),
            QStringList({u"exit: refused, a file dialog is still open"_s}));
  EXPECT_FALSE(window.closed);
  EXPECT_FALSE(isExitInFlight());
  EXPECT_EQ(closes, 0);
}

TEST_F(ExitTeardown, CloseWhileAFileDialogIsHeldOpen_RefusedUntilItCloses) {
  // GIVEN the start-up's hook over the file dialogs' flag and a dialog open
  FakeFileDialogFacility facility;
  // Keeps the pick from finishing, so the in-flight flag stays up until release is called.
  facility.holdOpen = true;
  setFileDialogFacility(&facility);
  // The hook asks for the flag at each close rather than fixing its value when the observer is
  // built.
  collaborators.fileDialogOpen = [] { return fileDialogInFlight(); };
  handOver();
  QWidget view;
  auto picking = pickFile(&view, u"Import"_s);
  // WHEN the user closes the window meanwhile
  testing::internal::CaptureStderr();
  window.userCloses();
  drainEvents();
  // THEN the close is refused with its line
  EXPECT_EQ(exitLines(testing::internal::GetCapturedStderr()),
            QStringList({u"exit: refused, a file dialog is still open"_s}));
  EXPECT_FALSE(window.closed);
  facility.release();
  // The flag goes down only when the pick has run to its end, so the task is finished before the
  // flag is checked.
  runTask(std::move(picking));
  EXPECT_FALSE(fileDialogInFlight());
}

TEST_F(ExitTeardown, KeptChangesBringTheWindowForwardAndLeaveTheFlagUnset) {
  window.minimized = true;
  int asked = 0;
  auto answer = std::make_shared<QPromise<bool>>();
  answer->start();
  QFuture<bool> answered = answer->future();
  collaborators.confirmLeave = [&asked, answered] {
    ++asked;
    // The future is passed as a parameter because parameters are copied into the coroutine's
    // frame. A capture would live in the lambda object, which is a temporary and gone by the time
    // the answer arrives.
    return [](QFuture<bool> f) -> QCoro::Task<bool> { co_return co_await f; }(answered);
  };
  handOver();
  testing::internal::CaptureStderr();
  window.userCloses();
  // The focus call is the last step of bringing the window forward.
  pumpUntil([this] { return window.calls.contains(u"focus"_s); });
  window.userCloses();  // while the question is open
  drainEvents();
  answer->addResult(false);
  answer->finish();
  drainEvents();
  EXPECT_EQ(exitLines(testing::internal::GetCapturedStderr()), QStringList({u"exit: refused, unsaved changes kept"_s}));
  // The second close joined the open question instead of asking again, and it added no refusal
  // line of its own.
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(window.minimized);
  const QStringList reveal = {u"isMinimized"_s, u"restore"_s, u"show"_s, u"focus"_s};
  // The four calls from the first isMinimized on must be exactly these: a minimised window is
  // restored before it is shown and focused.
  EXPECT_EQ(window.calls.mid(window.calls.indexOf(u"isMinimized"_s), 4), reveal);
  EXPECT_FALSE(isExitInFlight());
  EXPECT_FALSE(window.closed);
}

TEST_F(ExitTeardown, AfterOneLeaveNothingAsksAgain) {
  int asked = 0;
  collaborators.confirmLeave = [&asked]() -> QCoro::Task<bool> {
    ++asked;
    return []() -> QCoro::Task<bool> { co_return true; }();
  };
  handOver();
  // This yes is remembered: the window close and the second exit request that follow go ahead
  // without a question, so asked stays at 1.
  EXPECT_EQ(runTask(observer->didRequestAppExit()), AppExitResponse::Exit);
  closeWindow();
  EXPECT_EQ(runTask(observer->didRequestAppExit()), AppExitResponse::Exit);
  EXPECT_EQ(asked, 1);
}

TEST_F(ExitTeardown, AFailingQuestionClosesAnyway) {
  // Without a co_ keyword this lambda is no coroutine, so the error leaves the call itself and not
  // an awaited task.
  collaborators.confirmLeave = []() -> QCoro::Task<bool> { throw StateError(u"no navigator"_s); };
  handOver();
  const QStringList lines = closeWindow();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.first(), u"exit: unsaved-changes check failed, closing anyway: no navigator"_s);
  // value gives an empty string when there is no second line, so a missing line fails the check
  // instead of indexing past the end.
  EXPECT_EQ(lines.value(1), u"exit: teardown started via window close"_s);
}

TEST_F(ExitTeardown, ACloseAndAnExitRequestTogetherRunOneTeardown) {
  int quiesces = 0;
  collaborators.quiesce = action(kDone, &quiesces);
  auto p = player(true, kDone);
  collaborators.players = {p};
  handOver();
  testing::internal::CaptureStderr();
  window.userCloses();
  // Asked for before the loop has run the close to its end, so the request meets a teardown
  // already under way. It is still answered with Exit, and the counters below stay at 1.
  auto exitRequest = observer->didRequestAppExit();
  EXPECT_EQ(runTask(std::move(exitRequest)), AppExitResponse::Exit);
  pumpUntil([this] { return window.closed; });
  const QStringList lines = exitLines(testing::internal::GetCapturedStderr());
  EXPECT_EQ(lines.filter(u"teardown started"_s).size(), 1) << lines.join(u'\n').toStdString();
  EXPECT_EQ(quiesces, 1);
  EXPECT_EQ(p->stops, 1);
  EXPECT_EQ(closes, 1);
}

TEST_F(ExitTeardown, AnExitRequestWhileTheQuestionIsOpenIsCancelled) {
  auto answer = std::make_shared<QPromise<bool>>();
  answer->start();
  QFuture<bool> answered = answer->future();
  collaborators.confirmLeave = [answered] {
    return [](QFuture<bool> f) -> QCoro::Task<bool> { co_return co_await f; }(answered);
  };
  handOver();
  window.userCloses();
  drainEvents();
  // The answer is still pending, so the request cannot be waiting for it: it is cancelled straight
  // away. The close that raised the question goes ahead once the yes arrives.
  EXPECT_EQ(runTask(observer->didRequestAppExit()), AppExitResponse::Cancel);
  answer->addResult(true);
  answer->finish();
  pumpUntil([this] { return window.closed; });
}

TEST_F(ExitTeardown, AnEarlyCloseClosesWhatIsOpenAndReleasesTheWindow) {
  struct Case {
    const char* name;
    bool databaseHandedOver;
    QStringList lines;
  } cases[] = {
      {"before the database",
       false,
       {u"exit: teardown started via early window close"_s, u"exit: no database opened yet"_s}},
      {"with the database",
       true,
       {u"exit: teardown started via early window close"_s, u"exit: database closed in N ms"_s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before left the flag set, and the check further down that the early close sets it
    // would then prove nothing.
    resetExitInFlightForTesting();
    FakeWindow early;
    StartupCloseCoordinator coordinatorAlone(early);
    early.addListener(&coordinatorAlone);
    early.userCloses();  // not armed yet: the window closes freely
    EXPECT_TRUE(early.closed);
    // The free close above set this, so without clearing it the wait below would end at once.
    early.closed = false;
    runTask(coordinatorAlone.arm());
    int closed = 0;
    // Without this call the coordinator has nothing to close and says that no database was opened
    // yet.
    if (c.databaseHandedOver) coordinatorAlone.setDatabaseClose(action(kDone, &closed));
    testing::internal::CaptureStderr();
    early.userCloses();
    early.userCloses();  // a second close during the early close is ignored
    pumpUntil([&early] { return early.closed; });
    EXPECT_EQ(withoutMilliseconds(exitLines(testing::internal::GetCapturedStderr())), c.lines);
    EXPECT_TRUE(isExitInFlight());
    EXPECT_EQ(closed, c.databaseHandedOver ? 1 : 0);
    // The observer built afterwards is not handed over.
    DockExitObserver late(collaborators);
    coordinatorAlone.handOver(&late);
    EXPECT_TRUE(coordinatorAlone.isClosing());
  }
}

TEST_F(ExitTeardown, FailuresToReleaseTheWindowAreLogged) {
  window.failing = {u"setPreventClose"_s, u"close"_s};
  observer = std::make_unique<DockExitObserver>(collaborators);
  testing::internal::CaptureStderr();
  // Both calls on the window fail, and both lines are expected: a failed setPreventClose must not
  // keep close from being tried, and neither error may leave the task.
  runTask(DockExitObserver::releaseHeldWindow(&window));
  EXPECT_EQ(exitLines(testing::internal::GetCapturedStderr()),
            QStringList({u"exit: setPreventClose(false) failed: setPreventClose failed"_s,
                         u"exit: close() failed: close failed"_s}));
}

TEST(ExitLine, GoesToStandardErrorOnceAndAtOnce) {
  testing::internal::CaptureStderr();
  DockExitObserver::logExitLine(u"tour done write abandoned"_s);
  // Compares the raw output, so a doubled line, another prefix or a missing line end would fail.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "exit: tour done write abandoned\n");
}
