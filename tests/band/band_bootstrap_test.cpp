// The bootstrap: the service's band list applied to the device's rows, the
// stale-answer guard, the runs that are skipped, and the active band.
#include "band/band_manager_fixture.h"

#include "repositories/band_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/settings_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using namespace Qt::StringLiterals;

TEST_F(BandManagerTest, Bootstrap_AdoptsAnUnseenBandAndFlagsTheMissingOnes) {
  auth->signIn(u"member-123456"_s);
  // The spaces and the lower-case code are deliberate: the adopted row must hold the trimmed name
  // and the trimmed, upper-case code.
  service.addBand(u"b-new"_s, u" The Dukes "_s, u" k7mpq4 "_s, u"leader-1"_s);
  service.addMember(u"b-new"_s, u"member-123456"_s, u"contributor"_s);
  runTask(manager->bootstrapFromCloud());

  const Band adopted = band(u"b-new"_s);
  EXPECT_EQ(adopted.bandCode, u"K7MPQ4");
  EXPECT_EQ(adopted.name, u"The Dukes");
  // Only the signed-in user's membership is stored; the band's leader, leader-1, gets no row here.
  const QList<Membership> own = runTask(repos().memberships().getAll(u"b-new"_s));
  ASSERT_EQ(own.size(), 1);
  EXPECT_EQ(own[0].userId, u"member-123456");
  EXPECT_EQ(own[0].role, MembershipRole::Contributor);
  // The server-backed band the list lacks stays, unsynced and stopped; the
  // local-only one is never flagged.
  EXPECT_FALSE(band(kSyncedBand).deleted);
  EXPECT_EQ(unsynced->value(), QStringList{kSyncedBand});
  EXPECT_EQ(storedSetting(u"unsyncedBandIds"_s), kSyncedBand);
  EXPECT_TRUE(stopped.contains(kSyncedBand));
  EXPECT_FALSE(stopped.contains(kLocalBand));
  const QString lines = log->text();
  // The log shows just the last six characters of the uid: member-123456 becomes ...123456.
  EXPECT_TRUE(lines.contains(u"Band bootstrap: 1 band(s) returned for uid ...123456"_s)) << qPrintable(lines);
  EXPECT_TRUE(lines.contains(u"Band bootstrap: 1 adopted, 1 flagged not-synced"_s)) << qPrintable(lines);
  EXPECT_TRUE(manager->lastBootstrapSucceeded());
}

// A band that is in the list but flagged deleted on the device is revived in place: it takes the
// service's name, counts as adopted and gets no second row.
TEST_F(BandManagerTest, Bootstrap_RestoresASoftDeletedRowAndCountsIt) {
  auth->signIn(u"u1"_s);
  exec(u"UPDATE bands SET deleted = 1 WHERE id = ?"_s, {kSyncedBand}, {u"bands"_s});
  service.addBand(kSyncedBand, u"Back"_s, u"C0DE42"_s, u"u1"_s);
  runTask(manager->bootstrapFromCloud());
  EXPECT_FALSE(band(kSyncedBand).deleted);
  EXPECT_EQ(band(kSyncedBand).name, u"Back");
  EXPECT_EQ(count(u"bands"_s, u"id = 'band-synced'"_s), 1);
  EXPECT_TRUE(log->text().contains(u"1 adopted, 0 flagged not-synced"_s));
}

// An empty list is a valid answer, not a failure, so the server-backed band is flagged. The active
// band stays selected all the same, both here and against the untouched stored setting.
TEST_F(BandManagerTest, Bootstrap_AnEmptyListFlagsEveryCloudBandAndLeavesTheActiveBand) {
  auth->signIn(u"u1"_s);
  activeBand->setValue(kSyncedBand);
  runTask(repos().settings().set(u"activeBandId"_s, kSyncedBand));
  runTask(manager->bootstrapFromCloud());
  EXPECT_EQ(unsynced->value(), QStringList{kSyncedBand});
  EXPECT_EQ(activeBand->value(), kSyncedBand);
  EXPECT_FALSE(log->text().contains(u"adopted"_s));
}

TEST_F(BandManagerTest, Bootstrap_SkippedRunsSayWhy) {
  runTask(manager->bootstrapFromCloud());
  EXPECT_TRUE(log->text().contains(
      u"Band bootstrap: skipped - no ID token (signed out, or the #188 dead-token quirk; allowRecovery: false)"_s))
      << qPrintable(log->text());
  // Without a token the run ends before any request is sent.
  EXPECT_EQ(service.requestCount(u"/v1/me/bands"_s), 0);
  EXPECT_FALSE(manager->lastBootstrapSucceeded());

  // The second run does reach the service, which refuses it because the account is being deleted;
  // the manager remembers that for this uid.
  auth->signIn(u"leaving-uid"_s);
  service.setDeletionPending(u"leaving-uid"_s);
  runTask(manager->bootstrapFromCloud());
  EXPECT_TRUE(manager->isDeletionPendingFor(u"leaving-uid"_s));
  EXPECT_TRUE(log->text().contains(u"Band bootstrap: failed: JoinApiException(409 account_deletion_pending)"_s));
  // The failure is logged without the token that was sent.
  EXPECT_FALSE(log->text().contains(FakeBandService::testToken(u"leaving-uid"_s)));
}

TEST_F(BandManagerTest, Bootstrap_ARecoveringCallBehindASuccessfulRunIsSkipped) {
  auth->signIn(u"u1"_s);
  LoopbackHttpServer::Route slow = FakeBandService::json(200, {});
  // The delay keeps the first run in flight while the next two calls are made.
  slow.delay = std::chrono::milliseconds(200);
  service.answerNext(u"/v1/me/bands"_s, slow);
  // All three calls are made before any is waited for. The second shares the running request, and
  // the recovering one queues behind it and is skipped once that run has succeeded, so the service
  // sees one request.
  QCoro::Task<> first = manager->bootstrapFromCloud();
  QCoro::Task<> joined = manager->bootstrapFromCloud();
  QCoro::Task<> recovering = manager->bootstrapWithRecovery();
  runTask(std::move(first));
  runTask(std::move(joined));
  runTask(std::move(recovering));
  EXPECT_EQ(service.requestCount(u"/v1/me/bands"_s), 1);
  EXPECT_TRUE(
      log->text().contains(u"Band bootstrap: recovering call skipped - the run it chained behind already succeeded"_s));
}

TEST_F(BandManagerTest, Bootstrap_AnAnswerOvertakenByALaterRequestIsDropped) {
  auth->signIn(u"u1"_s);
  service.addBand(u"b-join"_s, u"Joined"_s, u"JOIN01"_s, u"leader"_s);
  // This late answer lists no bands; if it were applied, the synced band would be flagged.
  LoopbackHttpServer::Route slow = FakeBandService::json(200, {});
  slow.delay = std::chrono::milliseconds(400);
  service.answerNext(u"/v1/me/bands"_s, slow);
  QCoro::Task<> bootstrapping = manager->bootstrapFromCloud();
  // The join must not start before request 1 has reached the service, or the two requests could be
  // numbered the other way round.
  pumpUntil([&] { return service.requestCount(u"/v1/me/bands"_s) == 1; });
  // The join's own band list (request 2) is answered first.
  runTask(manager->joinBand(u"JOIN01"_s, u"Ann"_s));
  // The delayed answer comes in now, after request 2 was applied, and is dropped for its lower
  // number.
  runTask(std::move(bootstrapping));
  EXPECT_TRUE(log->text().contains(
      u"Band bootstrap: dropped stale /v1/me/bands response - request 1 lost to a later-sent one (2)"_s))
      << qPrintable(log->text());
  EXPECT_FALSE(unsynced->contains(kSyncedBand)) << "the stale empty list changed nothing";
}

// The active band may be replaced here because it was set as the first-run default. In the
// empty-list test it was set as a plain value and stayed.
TEST_F(BandManagerTest, Bootstrap_TheUntouchedSampleBandGivesWayToTheCloudBand) {
  auth->signIn(u"u1"_s);
  // Leaves b-cloud as the only cloud band that could take over.
  exec(u"DELETE FROM bands WHERE id = ?"_s, {kSyncedBand}, {u"bands"_s});
  activeBand->activateFirstRunDefault(kLocalBand);
  runTask(repos().settings().set(u"activeBandId"_s, kLocalBand));
  service.addBand(u"b-cloud"_s, u"Cloud"_s, u"CLOUD1"_s, u"u1"_s);
  runTask(manager->bootstrapFromCloud());
  EXPECT_EQ(activeBand->value(), u"b-cloud"_s);
  EXPECT_EQ(storedSetting(u"activeBandId"_s), u"b-cloud"_s);
}

// The band with 5 songs comes first but loses to the two with 12. Between those, list order, names
// and ids all put b12a first, so this test does not tell which of them breaks the tie.
TEST_F(BandManagerTest, Bootstrap_ChoosesTheFirstOfTheBandsWithTheMostSongs) {
  auth->signIn(u"u1"_s);
  // Both bands of the fixture go, so only the three added below can be chosen.
  exec(u"DELETE FROM bands WHERE id = ?"_s, {kSyncedBand}, {u"bands"_s});
  exec(u"DELETE FROM bands WHERE id = ?"_s, {kLocalBand}, {u"bands"_s});
  const struct {
    QString id, name;
    int songs;
  } bands[] = {{u"b5"_s, u"A five"_s, 5}, {u"b12a"_s, u"B twelve"_s, 12}, {u"b12b"_s, u"C twelve"_s, 12}};
  for (const auto& b : bands) {
    addBand(b.id, b.id.toUpper());
    exec(u"UPDATE bands SET name = ? WHERE id = ?"_s, {b.name, b.id}, {u"bands"_s});
    addLocalSongs(b.id, b.songs, b.id + u"-"_s);
    service.addBand(b.id, b.name, b.id.toUpper(), u"u1"_s);
  }
  runTask(manager->bootstrapFromCloud());
  EXPECT_EQ(activeBand->value(), u"b12a"_s);
}

TEST_F(BandManagerTest, Bootstrap_ALogoRevisionZeroRemovesTheBandsLogoFiles) {
  auth->signIn(u"u1"_s);
  exec(u"UPDATE bands SET logo_rev = 3 WHERE id = ?"_s, {kSyncedBand}, {u"bands"_s});
  // The last argument is the logo revision: 0 means no logo, so the local revision 3 must fall to
  // 0 and no logo file be kept.
  service.addBand(kSyncedBand, u"Band"_s, u"C0DE42"_s, u"u1"_s, 0);
  runTask(manager->bootstrapFromCloud());
  drainEvents();
  EXPECT_EQ(logoRemovals, QStringList{kSyncedBand + u" keep none"_s});
  EXPECT_EQ(band(kSyncedBand).logoRev, 0);
}

// One bad entry is passed over without ending the run, so b-good, listed after it, is still
// adopted.
TEST_F(BandManagerTest, Bootstrap_SkipsAnEntryWhoseBandIdCouldBecomeAPath) {
  auth->signIn(u"u1"_s);
  service.addBand(u"../escape"_s, u"Bad"_s, u"BAD001"_s, u"u1"_s);
  service.addBand(u"b-good"_s, u"Good"_s, u"GOOD01"_s, u"u1"_s);
  runTask(manager->bootstrapFromCloud());
  EXPECT_FALSE(bandRow(u"../escape"_s));
  EXPECT_TRUE(bandRow(u"b-good"_s));
  EXPECT_TRUE(log->text().contains(u"Band bootstrap: skipped an entry with an unusable band id"_s));
  // Refused are an empty id, one of 129 characters, both kinds of slash, a control character and
  // an embedded NUL. The _s literal keeps its full length, so the NUL and the "b" after it do
  // reach the check.
  for (const QString& id : {u""_s, QString(129, u'a'), u"a/b"_s, u"a\\b"_s, u"a\u0001"_s, u"a\0b"_s}) {
    EXPECT_FALSE(isUsableBandId(id)) << qPrintable(id);
  }
  // 128 characters is the longest id allowed.
  EXPECT_TRUE(isUsableBandId(QString(128, u'a')));
}

TEST_F(BandManagerTest, RestoreWithoutBandsEmptiesBothKeys) {
  runTask(repos().settings().set(u"activeBandId"_s, kLocalBand));
  runTask(repos().settings().set(u"firstRunDefaultBandId"_s, kLocalBand));
  activeBand->setValue(kLocalBand);
  exec(u"DELETE FROM bands"_s, {}, {u"bands"_s});
  runTask(manager->reconcileActiveBandAfterRestore());
  // The stored keys become empty strings, while the active band in memory becomes no value at all.
  EXPECT_EQ(storedSetting(u"activeBandId"_s), u""_s);
  EXPECT_EQ(storedSetting(u"firstRunDefaultBandId"_s), u""_s);
  EXPECT_EQ(activeBand->value(), std::nullopt);
}

// Both keys go in one transaction: a refused write of the second leaves the
// first as it was, and the selection with it.
TEST_F(BandManagerTest, RestoreWithoutBandsChangesNeitherKeyWhenOneWriteIsRefused) {
  // Both keys are written before the triggers exist, since those would refuse this setup as well.
  runTask(repos().settings().set(u"activeBandId"_s, kLocalBand));
  runTask(repos().settings().set(u"firstRunDefaultBandId"_s, kLocalBand));
  activeBand->setValue(kLocalBand);
  exec(u"DELETE FROM bands"_s, {}, {u"bands"_s});
  // The write may run as an insert or as an update, so each gets a trigger. A TEMP trigger acts
  // only on the connection that made it, so the manager must write through the one exec() uses.
  // RAISE(ABORT) undoes just the refused statement, so the other key is restored only if the whole
  // transaction rolls back.
  for (const QString& event : {u"INSERT"_s, u"UPDATE"_s}) {
    exec(
        u"CREATE TEMP TRIGGER refuse_default_%1 BEFORE %1 ON settings WHEN NEW.key = 'firstRunDefaultBandId' "
        u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s.arg(event));
  }
  EXPECT_ANY_THROW(runTask(manager->reconcileActiveBandAfterRestore()));
  EXPECT_EQ(storedSetting(u"activeBandId"_s), kLocalBand);
  EXPECT_EQ(storedSetting(u"firstRunDefaultBandId"_s), kLocalBand);
  // The selection in memory may change only after the stored keys have been committed.
  EXPECT_EQ(activeBand->value(), kLocalBand);
}

}  // namespace
}  // namespace qv::test
