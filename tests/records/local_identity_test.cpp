/*
 * Exercises the shared identity behind the "updated by" and "updated device" stamps: who is signed
 * in, whether as a guest, and on which device. Setters take effect at once for the getters, while
 * listeners hear of a change only when the event loop runs, so the tests pump or drain events
 * before they look. A separate future tells when sign-in has been settled. All tests work on the
 * one instance, and the first test needs it untouched.
 */
#include "records/local_identity.h"
#include "printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

#include <vector>

using namespace qv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class LocalIdentityTest : public ::testing::Test {
 protected:
  LocalIdentity& identity() { return LocalIdentity::instance(); }

  // Records every delivered change from now on.
  Subscription record(std::vector<std::optional<QString>>& into) {
    // The listener keeps a reference to `into`, so the vector must outlive the subscription. The
    // tests declare the vector first, so it is destroyed last.
    return identity().identityChanges().listen([&into](const std::optional<QString>& uid) { into.push_back(uid); });
  }
};

// The future is taken by value, so the coroutine holds its own copy while suspended. The counter
// is only pointed to and must outlive the wait.
QCoro::Task<> awaitResolved(QFuture<void> resolved, int* resumed) {
  co_await resolved;
  ++*resumed;
}

}  // namespace

TEST_F(LocalIdentityTest, StartsSignedOutAsLocalUser) {
  EXPECT_FALSE(identity().uid().has_value());
  EXPECT_FALSE(identity().isAnonymous());
  EXPECT_FALSE(identity().updatedDevice().has_value());
  EXPECT_EQ(identity().updatedBy(), u"local-user");
  EXPECT_EQ(currentUpdatedBy(), u"local-user");
  EXPECT_FALSE(identity().authResolved().isFinished());

  identity().setUid(u"u1"_s);
  EXPECT_EQ(currentUpdatedBy(), u"u1");
}

TEST_F(LocalIdentityTest, AnnouncesOnlyRealChangesAfterTheSetterReturned) {
  std::vector<std::optional<QString>> seen;
  auto sub = record(seen);

  identity().setUid(u"u1"_s);
  EXPECT_TRUE(seen.empty()) << "delivery is queued";
  test::pumpUntil([&] { return seen.size() == 1; });
  EXPECT_EQ(seen.back(), u"u1"_s);

  // The uid is already u1 and the guest flag already false, so these two setters change nothing.
  // Draining the queue before the check matters, since a wrong announcement would still be waiting
  // there.
  identity().setUid(u"u1"_s);
  identity().setIsAnonymous(false);
  identity().setUpdatedDevice(u"desk"_s);
  test::drainEvents();
  EXPECT_EQ(seen.size(), 1u) << "equal values and the device label announce nothing";

  identity().setIsAnonymous(true);
  test::pumpUntil([&] { return seen.size() == 2; });
  EXPECT_EQ(seen.back(), u"u1"_s) << "a guest flag change carries the unchanged uid";

  identity().setUid(std::nullopt);
  test::pumpUntil([&] { return seen.size() == 3; });
  EXPECT_FALSE(seen.back().has_value());
}

TEST_F(LocalIdentityTest, LaterListenerHearsOnlyLaterChanges) {
  // This change is still queued when the listener subscribes. The drain below then runs the queue,
  // which shows that a late listener isn't handed an announcement made before it joined.
  identity().setUid(u"u1"_s);
  std::vector<std::optional<QString>> seen;
  auto sub = record(seen);
  test::drainEvents();
  EXPECT_TRUE(seen.empty());
  identity().setUid(u"u2"_s);
  test::pumpUntil([&] { return !seen.empty(); });
  EXPECT_EQ(seen, (std::vector<std::optional<QString>>{u"u2"_s}));
}

TEST_F(LocalIdentityTest, DeviceLabelIsCutTo64) {
  // 70 characters go in and the first 64 remain. The free function must give the same cut label as
  // the getter.
  identity().setUpdatedDevice(QString(70, u'd'));
  EXPECT_EQ(identity().updatedDevice(), QString(64, u'd'));
  EXPECT_EQ(currentUpdatedDevice(), QString(64, u'd'));
  identity().setUpdatedDevice(std::nullopt);
  EXPECT_FALSE(identity().updatedDevice().has_value());
}

TEST_F(LocalIdentityTest, AuthResolvedCompletesOnceForEarlyAndLateAwaiters) {
  int resumed = 0;
  // A QCoro task starts at once, so this one is already suspended on the future before the future
  // completes.
  auto early = awaitResolved(identity().authResolved(), &resumed);
  test::drainEvents();
  EXPECT_EQ(resumed, 0);

  // The repeated call must be harmless: resuming the waiter twice would spoil the count of 2
  // expected at the end.
  identity().markAuthResolved();
  identity().markAuthResolved();
  test::pumpUntil([&] { return resumed == 1; });
  EXPECT_TRUE(identity().authResolved().isFinished());

  // The future is finished by now, so this waiter must get through without another mark.
  test::runTask(awaitResolved(identity().authResolved(), &resumed), 1s);
  EXPECT_EQ(resumed, 2);
}
