// The band hub's operations: create, join, leave, delete, rename and the
// own display name; local-only bands, merging, carry-over and forgetting.
#include "band/band_manager_fixture.h"

#include "core/first_value.h"
#include "records/entity_limits.h"
#include "repositories/band_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/settings_repository.h"
#include "support/run_task.h"
#include "support/task_failure.h"

#include <gtest/gtest.h>
#include <QPromise>

namespace qv::test {
namespace {

using namespace Qt::StringLiterals;

TEST_F(BandManagerTest, Create_TooManySongsIsRefusedBeforeAnySignIn) {
  // One song over the 4,000 a synced band may hold. Nobody is signed in, so a sign-in attempted
  // before the check would show in the counters below.
  addLocalSongs(kLocalBand, 4001, u"s"_s);
  failureOf<InputLimitException>(manager->createBand(band(kLocalBand), u"Ann"_s, u"Dukes"_s));
  EXPECT_EQ(auth->googleSignIns + auth->googleLinks, 0);
  EXPECT_EQ(service.requestCount(u"/v1/bands"_s), 0);
}

TEST_F(BandManagerTest, Create_AGuestLinksGoogleFirstAndTheBandKeepsItsId) {
  auth->signIn(u"guest-7"_s, /*anonymous=*/true);
  const Band made = runTask(manager->createBand(band(kLocalBand), u"Ann"_s, u"The Dukes"_s));
  // Linking rather than a new sign-in keeps the guest's uid. The local band's id becomes the cloud
  // id, so its existing rows need no new band id, while the code comes from the service.
  EXPECT_EQ(auth->googleLinks, 1);
  EXPECT_EQ(made.id, kLocalBand);
  ASSERT_TRUE(service.band(kLocalBand));
  EXPECT_EQ(made.bandCode, service.band(kLocalBand)->code);
  EXPECT_EQ(band(kLocalBand).name, u"The Dukes");
  EXPECT_EQ(activeBand->value(), kLocalBand);
  const QList<Membership> own = runTask(repos().memberships().getAll(kLocalBand));
  ASSERT_EQ(own.size(), 1);
  EXPECT_EQ(own[0].role, MembershipRole::Leader);
}

TEST_F(BandManagerTest, Join_SignedOutARefusalDiscardsTheFreshGuestAndAnOutageKeepsIt) {
  const struct {
    const char* what;
    LoopbackHttpServer::Route answer;
    bool discarded;
  } cases[] = {
      {"invalid code", FakeBandService::refusal(400, u"invalid_code"_s), true},
      {"server error", FakeBandService::refusal(503, u"unavailable"_s), false},
      // The fixture's client gives up after 2 s.
      {"time-out", LoopbackHttpServer::stalling(), false},
  };
  for (const auto& c : cases) {
    // Each case starts signed out, so joinBand has to create the guest itself. Only such a fresh
    // guest is up for discarding. A refused code is a final answer, whereas a 503 or a time-out
    // says nothing final about the join, so the guest stays.
    auth->user.reset();
    auth->discarded.clear();
    service.answerNext(u"/v1/join"_s, c.answer);
    failureOf<JoinApiException>(manager->joinBand(u"NOPE00"_s, u"Ann"_s));
    // Lets a discard that is still under way finish before the auth state is read.
    drainEvents();
    EXPECT_EQ(!auth->discarded.isEmpty(), c.discarded) << c.what;
    EXPECT_EQ(!auth->user.has_value(), c.discarded) << c.what;
  }
}

TEST_F(BandManagerTest, Join_AFirstJoinFailingAfterASecondStartedKeepsTheGuest) {
  service.addBand(u"b2"_s, u"Two"_s, u"TWO002"_s, u"leader"_s);
  LoopbackHttpServer::Route slow = FakeBandService::refusal(400, u"invalid_code"_s);
  // The delay holds the first join open long enough for the second to start and succeed under the
  // same guest.
  slow.delay = std::chrono::milliseconds(300);
  service.answerNext(u"/v1/join"_s, slow);
  auto failed = std::make_shared<bool>(false);
  // The task and the flag are passed as parameters, which live in the coroutine's own frame.
  // Captures would belong to the temporary lambda, which is gone once this statement ends, while
  // the coroutine is still suspended.
  auto first = [](QCoro::Task<Band> task, std::shared_ptr<bool> out) -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (const JoinApiException&) {
      *out = true;
    }
  }(manager->joinBand(u"NOPE00"_s, u"Ann"_s), failed);
  // Waits until the service has the first request, so that the slow refusal goes to that one and
  // not to the second join.
  pumpUntil([&] { return service.requestCount(u"/v1/join"_s) == 1; });
  runTask(manager->joinBand(u"TWO002"_s, u"Ann"_s));
  pumpUntil([&] { return *failed; });
  drainEvents();
  // The first join created the guest, but the second now has a membership under that uid.
  // Discarding it would cut the user off from band b2.
  EXPECT_TRUE(auth->discarded.isEmpty());
  EXPECT_TRUE(auth->user.has_value());
}

TEST_F(BandManagerTest, Join_RestoresASoftDeletedRowAndMakesItActive) {
  auth->signIn(u"u1"_s);
  exec(u"UPDATE bands SET deleted = 1 WHERE id = ?"_s, {kSyncedBand}, {u"bands"_s});
  service.addBand(kSyncedBand, u"Band"_s, u"C0DE42"_s, u"leader"_s);
  // The code is given with spaces and in lower case, and still finds C0DE42.
  const Band joined = runTask(manager->joinBand(u" c0de42 "_s, u"Ann"_s));
  EXPECT_EQ(joined.id, kSyncedBand);
  EXPECT_FALSE(band(kSyncedBand).deleted);
  // The old row was revived, not joined by a second one with the same id.
  EXPECT_EQ(count(u"bands"_s, u"id = 'band-synced'"_s), 1);
  EXPECT_EQ(activeBand->value(), kSyncedBand);
  EXPECT_EQ(storedSetting(u"activeBandId"_s), kSyncedBand);
}

TEST_F(BandManagerTest, Delete_TheServicesAnswersAndTheManagersDeletion) {
  auth->signIn(u"u1"_s);
  addBand(u"b-erased"_s, u"ERASED"_s);
  addBand(u"b-gone"_s, u"GONE01"_s);
  service.erase(u"b-erased"_s);
  runTask(manager->deleteBand(band(u"b-erased"_s)));
  EXPECT_FALSE(bandRow(u"b-erased"_s)) << "410 band_erased removes it from the device";
  // This band was never added to the service, so the service does not know it. The row must
  // survive as deleted: band() throws if there is no row at all.
  runTask(manager->deleteBand(band(u"b-gone"_s)));
  EXPECT_TRUE(band(u"b-gone"_s).deleted) << "404 not_found deletes it locally";

  runTask(deleted->markDeleted(kSyncedBand));
  // The two deletions above already sent requests, so the count is compared with this value rather
  // than with zero. A band already marked as deleted is removed locally without asking, and its
  // mark is cleared.
  const int asked = service.requestCount(u"/v1/bands/delete"_s);
  runTask(manager->deleteBand(band(kSyncedBand)));
  EXPECT_EQ(service.requestCount(u"/v1/bands/delete"_s), asked);
  EXPECT_TRUE(band(kSyncedBand).deleted);
  EXPECT_FALSE(deleted->contains(kSyncedBand));
}

TEST_F(BandManagerTest, Leave_AnUnsyncedBandNeedsNoSignInNorTheCloud) {
  runTask(repos().settings().set(u"unsyncedBandIds"_s, kSyncedBand));
  // The unsynced state is kept twice, in the stored setting and in the controller, so the test
  // sets both.
  unsynced->setValue({kSyncedBand});
  auto members = std::make_shared<InMemoryMemberStore>();
  runTask(manager->leaveBand(band(kSyncedBand), members));
  EXPECT_TRUE(band(kSyncedBand).deleted);
  EXPECT_FALSE(unsynced->contains(kSyncedBand));
  EXPECT_TRUE(service.server().requests().isEmpty());
  // The contrast: the local band is not in the unsynced set, so leaving it does ask for a
  // signed-in user.
  auto signedOut = failureOf<StateError>(manager->leaveBand(band(kLocalBand), members));
  EXPECT_EQ(signedOut.message(), u"Not signed in");
}

// A member store whose display-name writes never answer until released.
class SilentMemberStore final : public RemoteMemberStore {
 public:
  Stream<QList<BandMemberInfo>> watchMembers(QString) override { return Stream<QList<BandMemberInfo>>::just({}); }
  QCoro::Task<> removeMember(QString, QString) override { co_return; }
  QCoro::Task<> updateRole(QString, QString, QString) override { co_return; }
  QCoro::Task<> updateDisplayName(QString, QString, QString) override {
    // The future is taken from the shared promise, which the test must have started. Without a
    // call to finish, the write stays suspended for good.
    QFuture<void> released = release.future();
    co_await released;
  }
  QCoro::Task<> markSynced(QString, QString) override { co_return; }
  QPromise<void> release;
};

TEST_F(BandManagerTest, RenameOwnMember_ADocumentNotWrittenInTenSecondsFailsAndKeepsTheRow) {
  auth->signIn(u"u1"_s);
  runTask(repos().memberships().create(
      NewMembership{.bandId = kSyncedBand, .userId = u"u1"_s, .displayName = u"Ann"_s, .updatedBy = u"u1"_s}));
  auto store = std::make_shared<SilentMemberStore>();
  store->release.start();
  auto failed = std::make_shared<bool>(false);
  // Runs the rename in the background and notes its failure. As in the join test, the parameters
  // keep the task and the flag alive after the lambda is gone.
  auto renaming = [](QCoro::Task<> task, std::shared_ptr<bool> out) -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (const StateError&) {
      *out = true;
    }
  }(manager->renameOwnMember(band(kSyncedBand), u"Annie"_s, store), failed);
  // The rename has to reach the silent store and set its limit first. Advancing the fake clock
  // earlier would find no timer to fire.
  drainEvents();
  timers.advance(kOwnDisplayNameUpdateLimit);
  pumpUntil([&] { return *failed; });
  // The local row still says Ann, so a name the cloud has not confirmed is not shown as saved.
  EXPECT_EQ(runTask(repos().memberships().getAll(kSyncedBand))[0].displayName, u"Ann");
  // Lets the suspended write finish while the store and the fixture still exist.
  store->release.finish();
  drainEvents();
}

TEST_F(BandManagerTest, LocalBands_RenameAndMergeRefusals) {
  EXPECT_EQ(failureOf<StateError>(manager->renameLocalBand(band(kSyncedBand), u"X"_s)).message(),
            u"Only local-only bands can be renamed");
  runTask(manager->renameLocalBand(band(kLocalBand), u"Garage"_s));
  EXPECT_EQ(band(kLocalBand).name, u"Garage");
  EXPECT_TRUE(manager->isLocalOnly(band(kLocalBand)));
  // Being in the unsynced set is enough to count as local-only, whatever the band code says. It is
  // cleared again so that the synced band is a cloud band for the merge checks below.
  unsynced->setValue({kSyncedBand});
  EXPECT_TRUE(manager->isLocalOnly(band(kSyncedBand)));
  unsynced->setValue({});

  addBand(u"b-other"_s, u"OTHER1"_s);
  EXPECT_EQ(failureOf<StateError>(manager->mergeLocalBandInto(band(kSyncedBand), band(u"b-other"_s))).message(),
            u"Only a local-only band merges into a cloud band");
  EXPECT_EQ(failureOf<StateError>(manager->mergeLocalBandInto(band(kLocalBand), band(kLocalBand))).message(),
            u"A merge target must be a cloud band");
  Band sameAsCloud = band(kSyncedBand);
  // With the code LOCAL1 the copy passes as a local source, and the original passes as a cloud
  // target. Only their common id is left to refuse the merge.
  Band localCopy = sameAsCloud;
  localCopy.bandCode = u"LOCAL1"_s;
  EXPECT_EQ(failureOf<StateError>(manager->mergeLocalBandInto(localCopy, sameAsCloud)).message(),
            u"A band cannot be merged into itself");

  // 3,000 and 1,500 songs are each within the limit, but together they make 4,500. The check is on
  // the sum, and the message names the target band. The prefixes differ because song ids are built
  // from them.
  addLocalSongs(kLocalBand, 3000, u"l"_s);
  addLocalSongs(kSyncedBand, 1500, u"c"_s);
  exec(u"UPDATE bands SET name = 'The Dukes' WHERE id = ?"_s, {kSyncedBand}, {u"bands"_s});
  EXPECT_EQ(failureOf<InputLimitException>(manager->mergeLocalBandInto(band(kLocalBand), band(kSyncedBand))).message(),
            u"Merging would give \"The Dukes\" 4,500 songs. A synced band holds up to 4,000.");
}

TEST_F(BandManagerTest, Merge_SampleSongsAndSampleOnlySetlistsStayBehindAndEndDeleted) {
  auth->signIn(u"u1"_s);
  addLocalSongs(kLocalBand, 2, u"mine-"_s);
  addLocalSongs(kLocalBand, 2, u"sample-"_s, u"[\"Sample\"]"_s);
  exec(
      u"INSERT INTO setlists (id, band_id, name, entries_json, updated_at, updated_by, deleted) VALUES "
      "('set-sample', ?, 'Sample Songs', '[{\"songId\":\"sample-1\",\"order\":0}]', 0, 'u', 0)"_s,
      {kLocalBand}, {u"setlists"_s});
  // Only the two untagged songs move. The sample songs, and the setlist that holds nothing but
  // sample-1, are marked deleted instead of being carried into the shared band.
  const BandMergeResult moved = runTask(manager->mergeLocalBandInto(band(kLocalBand), band(kSyncedBand)));
  EXPECT_EQ(moved.songs, 2);
  EXPECT_EQ(moved.setlists, 0);
  EXPECT_EQ(count(u"songs"_s, u"band_id = 'band-synced' AND deleted = 0"_s), 2);
  EXPECT_EQ(count(u"songs"_s, u"id LIKE 'sample-%' AND deleted = 1"_s), 2);
  EXPECT_EQ(count(u"setlists"_s, u"id = 'set-sample' AND deleted = 1"_s), 1);
  EXPECT_EQ(activeBand->value(), kSyncedBand);
}

TEST_F(BandManagerTest, CarryOver_OnlyForTheBootstrapsOwnUidAndAWrongBandIsLost) {
  // The bootstrap ran for u-old; a carry-over for u-new does nothing.
  auth->signIn(u"u-old"_s);
  runTask(manager->bootstrapFromCloud());
  auth->signIn(u"u-new"_s);
  // The last bootstrap was for u-old while u-new is signed in, so the carry-over stops before it
  // sends any join.
  runTask(manager->carryOverMemberships(std::nullopt, u"u-old"_s));
  EXPECT_EQ(service.requestCount(u"/v1/join"_s), 0);

  // Now for u-new: two flagged bands whose previous member was u-old.
  addBand(u"b-wrong"_s, u"WRONG1"_s);
  // Both bands get a membership of the previous uid, which is what the carry-over is to renew
  // under u-new.
  for (const QString& id : {kSyncedBand, u"b-wrong"_s}) {
    runTask(repos().memberships().create(
        NewMembership{.bandId = id, .userId = u"u-old"_s, .displayName = u"Ann"_s, .updatedBy = u"u-old"_s}));
  }
  service.addBand(kSyncedBand, u"Band"_s, u"C0DE42"_s, u"u-old"_s);
  // The service gives the code WRONG1 to another band. Joining with the code stored for b-wrong
  // therefore returns b-elsewhere, and the manager has to notice that the ids differ.
  service.addBand(u"b-elsewhere"_s, u"Else"_s, u"WRONG1"_s, u"leader"_s);
  // Repeated so that the bootstrap now belongs to u-new. Without it the carry-over would do
  // nothing, as above.
  runTask(manager->bootstrapFromCloud());
  runTask(manager->carryOverMemberships(FakeBandService::testToken(u"u-old"_s), u"u-old"_s));
  EXPECT_TRUE(manager->carryOverFailures().contains(u"b-wrong"_s));
  EXPECT_TRUE(log->text().contains(
      u"Band bootstrap: membership carry-over failed for b-wrong: code resolved to band b-elsewhere"_s))
      << qPrintable(log->text());
  // A failure for one band does not end the run: the synced band is carried over and leaves the
  // unsynced set, and the log counts one success.
  EXPECT_FALSE(unsynced->contains(kSyncedBand)) << "the next band was still carried over";
  EXPECT_TRUE(log->text().contains(u"Band bootstrap: 1 membership(s) carried over to uid u-new"_s));
}

TEST_F(BandManagerTest, Forget_TurnsEveryCloudBandIntoADeviceBand) {
  seedSongs(kSyncedBand, 2);
  runTask(repos().settings().set(u"activeBandId"_s, kSyncedBand));
  activeBand->setValue(kSyncedBand);
  const QStringList forgotten = runTask(manager->forgetAccountLinkedBands(u"u1"_s));
  EXPECT_EQ(forgotten, QStringList{kSyncedBand});
  // LOCAL1 is the code of a device band, so no row may keep a cloud code.
  for (const Band& b : runTask(firstValueOf(repos().bands().watchAll()))) EXPECT_EQ(b.bandCode, u"LOCAL1");
  ASSERT_TRUE(activeBand->value());
  // The device band gets a new id, and the active band follows it. Its two songs have to be found
  // under that id too.
  EXPECT_NE(*activeBand->value(), kSyncedBand);
  // The condition is plain SQL text, so the new id is put in between quotes in place of the
  // question mark.
  EXPECT_EQ(count(u"songs"_s, u"band_id = ? AND deleted = 0"_s.replace(u"?"_s, u"'"_s + *activeBand->value() + u"'"_s)),
            2);
}

}  // namespace
}  // namespace qv::test
