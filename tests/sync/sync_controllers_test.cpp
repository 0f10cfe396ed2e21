// The sync-now and active-sync handles the home view binds to the engines
// of the band it shows.
#include "support/run_task.h"
#include "sync/active_sync_controller.h"
#include "sync/sync_now_controller.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <QSignalSpy>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Sets the flag only once the quiesce task has ended, so a test can see whether it is still
// waiting. The flag is a reference and has to outlive the returned task.
QCoro::Task<> quiesceThenMark(const ActiveSyncController& controller, bool& done) {
  auto quiesce = controller.quiesceActiveBand();
  co_await quiesce;
  done = true;
}

TEST(SyncNowController, NotifiesOnlyForAnotherHandlerAndRunsOnlyABoundOne) {
  SyncNowController controller;
  QSignalSpy notified(&controller, &SyncNowController::changed);
  controller.syncNow();  // nothing bound: nothing happens
  // Replacing no handler by no handler is not a change, so the count stays at 0.
  controller.setHandler({});
  EXPECT_EQ(notified.count(), 0);

  int runs = 0;
  const SyncNowHandler first([&] { ++runs; });
  controller.setHandler(first);
  controller.setHandler(first);
  EXPECT_EQ(notified.count(), 1) << "the handler already set";
  // Adds 10 where the first handler adds 1, so the sum tells who ran: 10 is this one alone, 11
  // would be both.
  controller.setHandler(SyncNowHandler([&] { runs += 10; }));
  EXPECT_EQ(notified.count(), 2);
  controller.syncNow();
  EXPECT_EQ(runs, 10);

  // Taking the handler away counts as a change, the third, and the call after it runs nothing.
  controller.setHandler({});
  controller.syncNow();
  EXPECT_EQ(runs, 10);
  EXPECT_EQ(notified.count(), 3);
  EXPECT_FALSE(controller.hasHandler());
}

TEST(ActiveSyncController, WithoutHandlersOnlyTheRestartAndTheInvalidationNotify) {
  ActiveSyncController controller;
  QSignalSpy notified(&controller, &ActiveSyncController::changed);
  controller.stopActiveBand(u"b"_s);
  controller.resumeActiveBand(u"b"_s);
  controller.resumeCurrentEngines();
  bool quiesced = false;
  auto quiescing = quiesceThenMark(controller, quiesced);
  // No events are turned before this check, so the task has to finish within the call itself.
  EXPECT_TRUE(quiesced) << "completes at once without a handler";
  EXPECT_EQ(notified.count(), 0);
  EXPECT_FALSE(controller.changedBandId().has_value());

  // These two notify even with no handlers installed, and changedBandId gives the band of the
  // latest notification.
  controller.restartOwnRoleListener(u"b"_s);
  EXPECT_EQ(controller.changedBandId(), u"b"_s);
  controller.invalidateRosterCache(u"c"_s);
  EXPECT_EQ(controller.changedBandId(), u"c"_s);
  EXPECT_EQ(notified.count(), 2);
  EXPECT_FALSE(controller.remoteEraseHandler());
}

TEST(ActiveSyncController, HandlersGetTheBandAndQuiesceWaitsForTheCancellations) {
  ActiveSyncController controller;
  QStringList calls;
  // Stands for the engines' cancellations; quiescing may not end before it is finished.
  QPromise<void> cancelled;
  cancelled.start();
  QFuture<void> cancellations = cancelled.future();
  controller.installHandlers({
      .stopActiveBand = [&](const QString& id) { calls << u"stop "_s + id; },
      .resumeActiveBand = [&](const QString& id) { calls << u"resume "_s + id; },
      .resumeCurrentEngines = [&] { calls << u"resume current"_s; },
      .restartOwnRoleListener = [&](const QString& id) { calls << u"restart "_s + id; },
      .quiesceActiveBand = [&]() -> QCoro::Task<> {
        // A coroutine lambda reaches its captures through the lambda object, so that object has to
        // live until the last line has run.
        calls << u"quiesce"_s;
        co_await cancellations;
        calls << u"quiesced"_s;
      },
  });

  controller.stopActiveBand(u"b1"_s);
  controller.resumeActiveBand(u"b1"_s);
  controller.resumeCurrentEngines();
  controller.restartOwnRoleListener(u"b1"_s);
  bool done = false;
  auto quiescing = quiesceThenMark(controller, done);
  // Turns the event loop so that a quiesce that did not wait would get its chance to finish and be
  // caught.
  drainEvents();
  EXPECT_FALSE(done) << "quiescing waits for the engines";
  cancelled.finish();
  // The waiting coroutines resume through the event loop, so finishing the promise is not enough
  // by itself.
  pumpUntil([&] { return done; });

  EXPECT_EQ(calls, (QStringList{u"stop b1"_s, u"resume b1"_s, u"resume current"_s, u"restart b1"_s, u"quiesce"_s,
                                u"quiesced"_s}));
}

TEST(ActiveSyncController, DisposingOldEnginesAfterTheirSuccessorLeavesTheSuccessorsHandlers) {
  ActiveSyncController controller;
  QStringList stopped;
  // The returned number identifies this set of handlers; clearHandlers takes effect only while
  // that set is the installed one.
  const quint64 first = controller.installHandlers({.stopActiveBand = [&](const QString& id) { stopped << id; }});
  const quint64 second =
      controller.installHandlers({.stopActiveBand = [&](const QString& id) { stopped << u"new "_s + id; }});

  // The first set has already been replaced, so clearing it leaves the second in place and the
  // stop below still records "new b". After the second is cleared, a further stop adds nothing,
  // which leaves exactly one entry.
  controller.clearHandlers(first);
  controller.stopActiveBand(u"b"_s);
  controller.clearHandlers(second);
  controller.stopActiveBand(u"b"_s);

  EXPECT_EQ(stopped, QStringList{u"new b"_s});
}

TEST(ActiveSyncController, TheRemoteEraseHandlerAnswersForTheBandAndDocument) {
  ActiveSyncController controller;
  // The parameters are taken by value, so the coroutine holds its own copies for as long as it
  // runs.
  controller.setRemoteEraseHandler([](QString bandId, ErasableCollection collection,
                                      QString docId) -> QCoro::Task<EraseOutcome> {
    co_return bandId == u"b"_s && collection == ErasableCollection::Setlists&& docId == u"d"_s ? EraseOutcome::Erased
                                                                                               : EraseOutcome::Refused;
  });
  EXPECT_EQ(runTask(controller.remoteEraseHandler()(u"b"_s, ErasableCollection::Setlists, u"d"_s)),
            EraseOutcome::Erased);
  // Only the collection differs from the call above, so Refused shows that it reaches the handler
  // along with the ids.
  EXPECT_EQ(runTask(controller.remoteEraseHandler()(u"b"_s, ErasableCollection::Songs, u"d"_s)), EraseOutcome::Refused);
}

}  // namespace
