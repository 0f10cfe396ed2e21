/*
 * Checks a hook that starts an asynchronous run on request and returns without waiting for it.
 * GatedRuns supplies the run: it counts a start, waits on a promise the test controls, then counts
 * an end, so a test can look while runs are still open. The hook is tied to an owner object and
 * starts nothing after a reset or once that owner is destroyed.
 */
#include "art/art_sync_hook.h"

#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

// A run that counts its starts and ends, and waits for the test to let it end.
struct GatedRuns {
  int started = 0;
  int ended = 0;
  std::shared_ptr<QPromise<void>> gate = std::make_shared<QPromise<void>>();

  GatedRuns() { gate->start(); }
  ArtSyncHook::Run run() {
    return [this]() -> QCoro::Task<> { return gated(this); };
  }
  static QCoro::Task<> gated(GatedRuns* self) {
    ++self->started;
    // This copy of the shared pointer lives in the coroutine's frame and keeps the promise alive
    // while the run waits on it.
    auto gate = self->gate;
    co_await gate->future();
    ++self->ended;
  }
};

TEST(ArtSyncHookTest, AnUnsetHookCallsNothing) {
  ArtSyncHook hook;
  EXPECT_FALSE(hook.isSet());
  hook.call();
}

TEST(ArtSyncHookTest, CallStartsTheRunWithoutWaitingForIt) {
  QObject owner;
  GatedRuns runs;
  ArtSyncHook hook;
  hook.set(&owner, QStringLiteral("artwork fetch"), runs.run());
  EXPECT_TRUE(hook.isSet());

  hook.call();
  hook.call();
  // The second call starts a run of its own while the first is still open; calls are neither
  // merged nor queued.
  EXPECT_EQ(runs.started, 2);
  EXPECT_EQ(runs.ended, 0);

  runs.gate->finish();
  pumpUntil([&] { return runs.ended == 2; });

  hook.reset();
  hook.call();
  EXPECT_EQ(runs.started, 2);
}

TEST(ArtSyncHookTest, AGoneOwnerCallsNothingMore) {
  GatedRuns runs;
  ArtSyncHook hook;
  {
    QObject owner;
    hook.set(&owner, QStringLiteral("artwork flush"), runs.run());
  }
  EXPECT_FALSE(hook.isSet());
  hook.call();
  EXPECT_EQ(runs.started, 0);
}

}  // namespace
