// The terms acceptance over the in-memory preferences store and a remote
// that records its writes, fails or holds them when told.

#include "band/terms_acceptance.h"
#include "core/clock.h"
#include "fakes/fake_auth_service.h"
#include "fakes/in_memory_preferences_store.h"
#include "support/captured_stderr.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "sync/sync_status_controller.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The keys are spelled out here, so renaming a stored key makes these tests fail.
const QString kPendingUid = u"qv.terms.pendingUid"_s;
const QString kPendingVersion = u"qv.terms.pendingVersion"_s;

// The cloud side: every write attempted, in order; failing or held ones
// when the test says.
class RecordingTermsRemote final : public TermsAcceptanceRemote {
 public:
  // Notes the attempt first, then waits if held, and only then looks at fails, so a test can still
  // decide the outcome of a write that is already waiting.
  QCoro::Task<> write(QString uid, QString version) override {
    attempts << uid + u'@' + version;
    if (hold) {
      auto held = std::make_shared<QPromise<void>>();
      held->start();
      // release() finishes the promise through this second owner while the coroutine is suspended.
      held_.push_back(held);
      QFuture<void> released = held->future();
      co_await released;
    }
    if (fails) throw StateError(u"permission denied"_s);
    written << uid + u'@' + version;
  }
  // Clears hold first, so that writes started from now on go straight through. The list is emptied
  // before the promises finish, so a write that is held meanwhile can't change the list being
  // walked.
  void release() {
    hold = false;
    for (const std::shared_ptr<QPromise<void>>& held : std::exchange(held_, {})) held->finish();
  }

  QStringList attempts;
  QStringList written;
  bool fails = false;
  bool hold = false;

 private:
  std::vector<std::shared_ptr<QPromise<void>>> held_;
};

class TermsAcceptanceTest : public ::testing::Test {
 protected:
  void SetUp() override { setSharedPreferencesStore(store); }

  // Plants an acceptance as an earlier run would have left it. Its version differs from the
  // 2026-10-27 that record() stores, so a test can tell which of the two was written.
  void plantPending(const QString& uid) {
    store->members.set(kPendingUid, Value(uid));
    store->members.set(kPendingVersion, Value(u"2026-01-01"_s));
  }
  std::optional<QString> stored(const QString& key) const {
    const Value* value = store->members.get(key);
    return value ? std::optional<QString>(value->toString()) : std::nullopt;
  }
  // Built on first use, so that a test can still change the members it is built from, as the one
  // without a remote does, and after SetUp() has installed the store.
  TermsAcceptance& acceptance() {
    if (!acceptance_) acceptance_ = std::make_unique<TermsAcceptance>(remote, processPreferences());
    return *acceptance_;
  }

  // Stands still unless a test advances it, which makes the stored acceptance time and the sync
  // times exact.
  FakeClock clock{QDateTime(QDate(2026, 11, 3), QTime(9, 30, 15, 120), Qt::UTC)};
  ScopedAppClock scopedClock{clock};
  std::shared_ptr<InMemoryPreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
  std::shared_ptr<RecordingTermsRemote> remote = std::make_shared<RecordingTermsRemote>();
  std::shared_ptr<ScriptedAuthStates> auth = std::make_shared<ScriptedAuthStates>();
  std::shared_ptr<SyncStatusController> syncStatus = std::make_shared<SyncStatusController>();
  CapturedStderr log;
  std::unique_ptr<TermsAcceptance> acceptance_;
};

TEST_F(TermsAcceptanceTest, AGuestsAcceptanceStaysOnTheDevice) {
  runTask(acceptance().record(std::nullopt));
  // Compares the whole store, so a pending key left behind for a guest would fail here too.
  EXPECT_EQ(store->members, (ValueMap{{u"qv.terms.acceptedVersion"_s, Value(u"2026-10-27"_s)},
                                      {u"qv.terms.acceptedAt"_s, Value(u"2026-11-03T09:30:15.120Z"_s)}}));
  EXPECT_TRUE(remote->attempts.isEmpty());
}

TEST_F(TermsAcceptanceTest, ASignedInUsersAcceptanceIsWrittenOnceAndNoLongerPending) {
  runTask(acceptance().record(u"ann"_s));
  EXPECT_EQ(remote->written, QStringList{u"ann@2026-10-27"_s});
  EXPECT_FALSE(stored(kPendingUid) || stored(kPendingVersion));
  EXPECT_EQ(stored(u"qv.terms.acceptedVersion"_s), u"2026-10-27"_s);

  runTask(acceptance().flushPending(u"ann"_s));
  EXPECT_EQ(remote->attempts.size(), 1) << "the second flush finds nobody pending";
}

TEST_F(TermsAcceptanceTest, AFailedWriteStaysPendingAndIsWrittenWhenItsUserSignsInAgain) {
  remote->fails = true;
  // record() ends normally although the write throws: the failure shows only in the log and in the
  // keys that stay pending.
  runTask(acceptance().record(u"ann"_s));
  EXPECT_TRUE(log.text().contains(u"Terms acceptance write failed (ann): permission denied"_s))
      << log.text().toStdString();
  EXPECT_EQ(stored(kPendingUid), u"ann"_s);
  EXPECT_EQ(stored(kPendingVersion), u"2026-10-27"_s);

  remote->fails = false;
  acceptance().retryPendingOn(auth, syncStatus);
  auth->send(AuthUser{.uid = u"bo"_s});
  auth->send(AuthUser{.uid = u"guest-1"_s, .isAnonymous = true});
  // Lets a flush wrongly started by either sign-in run, so that the check for no writes means
  // something.
  drainEvents();
  EXPECT_TRUE(remote->written.isEmpty()) << "nobody else's sign-in writes Ann's acceptance";
  EXPECT_EQ(stored(kPendingUid), u"ann"_s);

  auth->send(AuthUser{.uid = u"ann"_s});
  // The sign-in starts this flush, so there is no task to await; the test turns the loop until
  // both keys are gone.
  pumpUntil([&] { return !stored(kPendingUid) && !stored(kPendingVersion); });
  EXPECT_EQ(remote->written, QStringList{u"ann@2026-10-27"_s});
}

TEST_F(TermsAcceptanceTest, WithoutARemoteTheAcceptanceStaysPending) {
  // Must come before the first acceptance(), which hands the remote over.
  remote.reset();
  runTask(acceptance().record(u"ann"_s));
  runTask(acceptance().flushPending(u"ann"_s));
  EXPECT_EQ(stored(kPendingUid), u"ann"_s);
  EXPECT_EQ(stored(kPendingVersion), u"2026-10-27"_s);
}

// Both flushes are under way before the first write is released. The second must look at the
// pending keys again after its wait; had it kept what it read before, it would write
// ann@2026-01-01 twice.
TEST_F(TermsAcceptanceTest, AFlushStartedDuringAnotherWaitsForItAndWritesNothingMore) {
  plantPending(u"ann"_s);
  remote->hold = true;
  QCoro::Task<> first = acceptance().flushPending(u"ann"_s);
  QCoro::Task<> second = acceptance().flushPending(u"ann"_s);
  pumpUntil([&] { return remote->attempts.size() == 1; });
  drainEvents();
  EXPECT_EQ(remote->attempts.size(), 1) << "the second waits for the first";
  remote->release();
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_EQ(remote->written, QStringList{u"ann@2026-01-01"_s}) << "the stored version, once";
  EXPECT_FALSE(stored(kPendingUid));
}

// There is one pending slot, and Bo's record takes it while Ann's write is held. When her write
// ends, the keys may be cleared only if they are still hers; otherwise Bo's acceptance would be
// lost before it is written.
TEST_F(TermsAcceptanceTest, AnotherUsersAcceptanceRecordedDuringAWriteStaysForThatUser) {
  plantPending(u"ann"_s);
  remote->hold = true;
  QCoro::Task<> flushingAnn = acceptance().flushPending(u"ann"_s);
  pumpUntil([&] { return remote->attempts.size() == 1; });
  QCoro::Task<> recordingBo = acceptance().record(u"bo"_s);
  drainEvents();
  EXPECT_EQ(stored(kPendingUid), u"bo"_s);
  remote->release();
  runTask(std::move(flushingAnn));
  runTask(std::move(recordingBo));
  EXPECT_EQ(remote->written, (QStringList{u"ann@2026-01-01"_s, u"bo@2026-10-27"_s}));
  EXPECT_FALSE(stored(kPendingUid));
}

TEST_F(TermsAcceptanceTest, OnlyACompletedSyncWithANewTimeFlushesForTheSignedInUser) {
  plantPending(u"ann"_s);
  remote->fails = true;  // so that the acceptance stays pending and every flush shows
  auth->user = AuthUser{.uid = u"ann"_s};
  acceptance().retryPendingOn(auth, syncStatus);
  // Only its address is used, to tell the controller who is reporting.
  const int source = 0;
  // Gives the number of write attempts so far, not those since the last call, after letting a
  // started flush reach the remote.
  const auto flushes = [&] {
    drainEvents();
    return remote->attempts.size();
  };

  syncStatus->reportSyncing(&source);
  EXPECT_EQ(flushes(), 0) << "not idle";
  syncStatus->reportSynced(&source);
  EXPECT_EQ(flushes(), 1);
  syncStatus->reportSyncing(&source);
  syncStatus->reportSynced(&source);
  EXPECT_EQ(flushes(), 1) << "the same lastSyncedAt";
  // One second later the same report carries a new sync time, so the count goes from 1 to 2.
  clock.advanceMs(1000);
  syncStatus->reportSynced(&source);
  EXPECT_EQ(flushes(), 2);

  auth->user = AuthUser{.uid = u"ann"_s, .isAnonymous = true};
  // The time moves on again, so the guest user is the only reason left for no flush.
  clock.advanceMs(1000);
  syncStatus->reportSynced(&source);
  EXPECT_EQ(flushes(), 2) << "a guest has nothing to write";
}

}  // namespace
