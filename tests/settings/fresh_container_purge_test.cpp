/*
 * Checks the one-time sign-out of a session that was restored next to a newly created database,
 * then the trash retention times and the cloud trash cutoff. A flag in the settings table drives
 * the purge: at "1" it looks for a current user, waits a limited time for an auth state if there
 * is none, signs out if a session turns up and sets the flag to "0". Being offline or failing to
 * sign out leaves "1" for a later start. The fake auth service counts what it is asked, so tests
 * can show it was left alone.
 */
#include "settings/fresh_container_purge.h"
#include "core/errors.h"
#include "core/stream.h"
#include "settings/trash_retention.h"
#include "settings_test_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

constexpr char kFlag[] = "auth.fresh_container_session_purge_pending";
// Short, so that the test which runs into the timeout stays quick. Tests that send an event wait
// up to 10 seconds instead, so the event ends the wait and not the clock.
constexpr std::chrono::milliseconds kShortWait{50};

// The auth service as the purge sees it, counting what it was asked.
class FakeAuth final : public SessionPurgeAuth {
 public:
  // Not counted in `asked`: the purge may look at this even when it must leave the session alone.
  bool isOffline() const override { return offline; }
  QString appName() const override { return name; }
  bool hasCurrentUser() const override {
    ++asked;
    return signedIn;
  }
  Stream<bool> signedInChanges() const override {
    ++asked;
    return changes.stream();
  }
  QCoro::Task<> signOut() override {
    // Counted before the throw, so a failed attempt counts too, and `signedIn` then stays true.
    ++signOuts;
    if (signOutFails) throw StateError(u"token service unreachable"_s);
    signedIn = false;
    co_return;
  }

  bool offline = false;
  QString name = u"[DEFAULT]"_s;
  bool signedIn = false;
  bool signOutFails = false;
  mutable int asked = 0;
  int signOuts = 0;
  StreamController<bool> changes;
};

class SessionPurgeTest : public SettingsStoresTest {
 protected:
  QString flag() { return storedSetting(QString::fromLatin1(kFlag)).value_or(u"<absent>"_s); }
  void purge() { runTask(purgeFreshContainerSessionIfPending(fake, settings(), kShortWait)); }

  std::shared_ptr<FakeAuth> fake = std::make_shared<FakeAuth>();
  // Refers to the object `fake` points to, so `fake` must be declared first.
  FakeAuth& auth = *fake;
};

}  // namespace

TEST_F(SessionPurgeTest, ANewLibrarySignsTheRestoredSessionOutOnce) {
  // The fixture's new database sets the flag itself; several tests below rely on that without
  // setting it.
  ASSERT_EQ(flag(), u"1"_s) << "a database created new asks for the purge";
  auth.signedIn = true;
  testing::internal::CaptureStderr();
  purge();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Firebase auth sign-out: app=[DEFAULT] reason=fresh-container-session-purge\n"), std::string::npos)
      << log;
  EXPECT_EQ(auth.signOuts, 1);
  EXPECT_EQ(flag(), u"0"_s);

  // Signed in again, so a second purge would have something to sign out and could not go
  // unnoticed.
  auth.signedIn = true;
  auth.asked = 0;
  runTask(purgeFreshContainerSessionThen(fake, settings()));
  EXPECT_EQ(auth.asked, 0) << "the next start asks the auth service nothing";
  EXPECT_EQ(auth.signOuts, 1);
}

TEST_F(SessionPurgeTest, WithoutAPendingFlagTheAuthServiceIsNotAsked) {
  for (const std::optional<QString>& stored : {std::optional<QString>(u"0"_s), std::optional<QString>()}) {
    givenSetting(QString::fromLatin1(kFlag), stored);
    auth.signedIn = true;
    purge();
    EXPECT_EQ(auth.asked, 0);
    EXPECT_EQ(auth.signOuts, 0);
  }
}

TEST_F(SessionPurgeTest, OfflineTheFlagStaysForALaterStart) {
  auth.offline = true;
  purge();
  EXPECT_EQ(auth.asked, 0);
  EXPECT_EQ(flag(), u"1"_s);
}

TEST_F(SessionPurgeTest, NoAuthStateWithinTheWaitCountsAsSignedOut) {
  // No user is signed in and the stream stays silent, so the wait runs out. The flag is cleared
  // all the same, and later starts do not wait again.
  purge();
  EXPECT_EQ(auth.signOuts, 0);
  EXPECT_EQ(flag(), u"0"_s);
}

TEST_F(SessionPurgeTest, ASessionRestoredWhileWaitingIsSignedOut) {
  QCoro::Task<> purging = purgeFreshContainerSessionIfPending(fake, settings(), std::chrono::seconds(10));
  // The event is sent only once the purge is listening, so that it reaches the waiting purge.
  pumpUntil([&] { return auth.changes.hasListener(); });
  // `signedIn` is still false, so the sign-out can only come from this event.
  auth.changes.add(true);
  runTask(std::move(purging));
  EXPECT_EQ(auth.signOuts, 1);
  EXPECT_EQ(flag(), u"0"_s);
}

TEST_F(SessionPurgeTest, AnErrorWhileWaitingIsLoggedAndCountsAsSignedOut) {
  QCoro::Task<> purging = purgeFreshContainerSessionIfPending(fake, settings(), std::chrono::seconds(10));
  pumpUntil([&] { return auth.changes.hasListener(); });
  testing::internal::CaptureStderr();
  auth.changes.addError(std::make_exception_ptr(StateError(u"keychain locked"_s)));
  runTask(std::move(purging));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Fresh container: auth resolution failed (treated as signed out): keychain locked\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(auth.signOuts, 0);
  EXPECT_EQ(flag(), u"0"_s);
}

TEST_F(SessionPurgeTest, AFailingSignOutPropagatesAndKeepsTheFlag) {
  auth.signedIn = true;
  auth.signOutFails = true;
  testing::internal::CaptureStderr();
  EXPECT_THROW(runTask(purgeFreshContainerSessionThen(fake, settings())), StateError);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(flag(), u"1"_s);
}

TEST(TrashRetentionTest, LocalAndCloudRetentions) {
  // In seconds, 90 × 86,400 and 365 × 86,400: 90 days locally and 365 in the cloud.
  EXPECT_EQ(effectiveLocalTrashRetention().count(), 7'776'000);
  EXPECT_EQ(effectiveCloudTrashRetention().count(), 31'536'000);
}

class CloudTrashCutoffTest : public SettingsStoresTest {};

TEST_F(CloudTrashCutoffTest, OnlyAPositiveIntegerIsACutoff) {
  // The text is read as milliseconds since the epoch, so 1700000000000 is 1,700,000,000 seconds.
  // Zero, negative numbers, other text and an absent row all mean no cutoff.
  const struct {
    std::optional<QString> stored;
    std::optional<QDateTime> cutoff;
  } cases[] = {
      {u"0"_s, std::nullopt},
      {std::nullopt, std::nullopt},
      {u"abc"_s, std::nullopt},
      {u"-5"_s, std::nullopt},
      {u"1700000000000"_s, QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or(u"<absent>"_s).toStdString());
    givenSetting(u"sync.cloud_trash_cutoff"_s, c.stored);
    const std::optional<QDateTime> cutoff = runTask(cloudTrashMigrationCutoff(settings()));
    EXPECT_EQ(cutoff, c.cutoff);
    if (cutoff) {
      // QDateTime compares moments in time, so an equal value in local time would pass the check
      // above.
      EXPECT_EQ(cutoff->timeSpec(), Qt::UTC);
    }
  }
}
