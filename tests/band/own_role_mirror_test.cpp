// The own role mirror over the in-memory roster and the real memberships
// table, and note ownership over the real settings and notes.

#include "band/own_role_mirror.h"
#include "band/note_ownership.h"
#include "core/exit_flag.h"
#include "fakes/fake_timers.h"
#include "fakes/in_memory_remote_stores.h"
#include "fakes/library_fixture.h"
#include "repositories/drift_repositories.h"
#include "repositories/membership_repository.h"
#include "repositories/settings_string_set.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Checks that the user's role in the band roster is copied into the local membership, and which
// identities and notes count as belonging to someone else or may sync again. A roster change goes
// from the in-memory member store through the mirror's subscription into the memberships table,
// where ownRole reads it back. The mirror starts out unbound, so a test must bind it to a band and
// user before roster events have any effect. The last two tests use only the repositories and the
// log of this fixture, not the mirror.
class OwnRoleMirrorTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    repos_ = std::make_unique<DriftRepositories>(db());
    mirror = std::make_unique<OwnRoleMirror>(members, repos_->memberships(), kOwnRoleRetryDelay, &timers);
    // The own membership starts as Member, so a role of Contributor or Leader found later must
    // have come from the roster.
    runTask(repos_->memberships().create(NewMembership{.bandId = kSyncedBand,
                                                       .userId = u"me"_s,
                                                       .displayName = u"Me"_s,
                                                       .role = MembershipRole::Member,
                                                       .updatedBy = u"me"_s}));
    log_ = std::make_unique<CapturedStderr>();
  }
  // The mirror goes first so that it stops listening before the remaining events are drained, and
  // the repositories go before the base class closes down. The exit flag belongs to the process
  // and not to the fixture, so it is reset here or it would stay set for the next test.
  void TearDown() override {
    mirror.reset();
    drainEvents();
    log_.reset();
    resetExitInFlightForTesting();
    repos_.reset();
    LibraryFixture::TearDown();
  }
  const DriftRepositories& repos() const { return *repos_; }
  // Drains events and runs a trivial query four times, which gives the mirror's read and write
  // time to complete before the role is read. It takes the first membership of the band, so it
  // suits tests where that is the user's own.
  MembershipRole ownRole() {
    // The membership update is a read and a write behind the roster event.
    for (int round = 0; round < 4; ++round) {
      drainEvents();
      query(u"SELECT 1"_s);
    }
    return runTask(repos_->memberships().getAll(kSyncedBand)).front().role;
  }
  // Also used to change the role of a member who is already in the roster; adding the same user
  // again replaces the fields.
  void setRosterRole(const QString& role) { members->addMember(kSyncedBand, u"me"_s, {{u"role"_s, Value(role)}}); }
  QString logged() { return log_->text(); }

  std::shared_ptr<InMemoryMemberStore> members = std::make_shared<InMemoryMemberStore>();
  FakeTimers timers;
  std::unique_ptr<OwnRoleMirror> mirror;

 private:
  std::unique_ptr<DriftRepositories> repos_;
  std::unique_ptr<CapturedStderr> log_;
};

TEST_F(OwnRoleMirrorTest, TheOwnRosterRoleReachesTheOwnMembership) {
  // The order matters, since each step has to be a real change. The roster role owner has no
  // counterpart here and falls back to Member, which is visible only because the row was Leader
  // just before.
  const struct {
    const char* roster;
    MembershipRole local;
  } cases[] = {
      {"contributor", MembershipRole::Contributor},
      {"leader", MembershipRole::Leader},
      {"owner", MembershipRole::Member},
  };
  mirror->bind(kSyncedBand, u"me"_s);
  mirror->bind(kSyncedBand, u"me"_s);
  EXPECT_EQ(members->watchesOpened(kSyncedBand), 1) << "the same binding subscribes once";
  for (const auto& c : cases) {
    setRosterRole(QString::fromLatin1(c.roster));
    EXPECT_EQ(ownRole(), c.local) << c.roster;
  }
  EXPECT_TRUE(logged().contains(u"Own role in band-synced is now contributor\n"_s));
  EXPECT_TRUE(logged().contains(u"Own role in band-synced is now member\n"_s));
  EXPECT_EQ(runTask(repos().memberships().getAll(kSyncedBand)).front().updatedBy, u"me"_s);
}

TEST_F(OwnRoleMirrorTest, AnUnboundMirrorIgnoresRosterEvents) {
  mirror->bind(kSyncedBand, u"me"_s);
  // Binding to nothing ends the subscription, as the count of open watches shows at the end. The
  // leader role set afterwards therefore never reaches the row.
  mirror->bind(std::nullopt, std::nullopt);
  setRosterRole(u"leader"_s);
  EXPECT_EQ(ownRole(), MembershipRole::Member);
  EXPECT_EQ(members->openWatches(kSyncedBand), 0);
}

// The parameter: whether a bind to another band comes within the 30 s.
class OwnRoleMirrorRetryTest : public OwnRoleMirrorTest, public testing::WithParamInterface<bool> {};

TEST_P(OwnRoleMirrorRetryTest, ARosterErrorIsRetriedAfter30sUnlessTheBindingMoved) {
  const bool moved = GetParam();
  mirror->bind(kSyncedBand, u"me"_s);
  // Lets the subscription settle before the watch is made to fail, so that the failure meets a
  // listener.
  drainEvents();
  members->failWatches(kSyncedBand, 3, u"joinedAt is no timestamp"_s);
  drainEvents();
  EXPECT_TRUE(logged().contains(u"Own role roster listener failed (band-synced): "_s));
  if (moved) mirror->bind(u"other-band"_s, u"me"_s);
  // Stops one second before the retry is due and then steps onto it: at 29 s there is still one
  // watch, at 30 s the second is opened.
  timers.advance(29s);
  drainEvents();
  EXPECT_EQ(members->watchesOpened(kSyncedBand), 1);
  timers.advance(1s);
  drainEvents();
  // Watches are counted per band. After a move the total for the first band must stay at 1,
  // because a retry for the old binding would bring back a subscription nobody wants.
  EXPECT_EQ(members->watchesOpened(kSyncedBand), moved ? 1 : 2);
  if (!moved) {
    setRosterRole(u"contributor"_s);
    EXPECT_EQ(ownRole(), MembershipRole::Contributor) << "the mirror listens again";
  }
}

// Runs the test once with false, where the binding stays and the retry happens, and once with
// true, where it moves.
INSTANTIATE_TEST_SUITE_P(Rebound, OwnRoleMirrorRetryTest, testing::Bool());

TEST_F(OwnRoleMirrorTest, AfterTheExitFlagBindingDoesNotSubscribe) {
  // The flag has to be set before bind, because the binding is what checks it: no watch is opened
  // and the refusal is logged.
  setExitInFlight();
  mirror->bind(kSyncedBand, u"me"_s);
  EXPECT_EQ(members->watchesOpened(kSyncedBand), 0);
  EXPECT_TRUE(logged().contains(u"exit: own-role listener abandoned"_s));
}

TEST_F(OwnRoleMirrorTest, ForeignRealIdentitiesLeaveOutTheUserLocalAndUnlistedGuests) {
  const DriftSettingsRepository& settings = repos().settings();
  // The flag argument marks a guest identity. A guest is not added to the stored set, but
  // guest-and-account enters it once it is also remembered as an account, and remembering acct
  // twice leaves one entry.
  runTask(rememberDeviceIdentity(settings, false, u"acct"_s));
  runTask(rememberDeviceIdentity(settings, true, u"guest"_s));
  runTask(rememberDeviceIdentity(settings, true, u"guest-and-account"_s));
  runTask(rememberDeviceIdentity(settings, false, u"guest-and-account"_s));
  runTask(rememberDeviceIdentity(settings, false, u"acct"_s));
  EXPECT_EQ(runTask(readSettingsStringSet(settings, u"knownGoogleUids"_s)),
            (QStringList{u"acct"_s, u"guest-and-account"_s}));
  // Gives the band members of four kinds: a guest outside the stored set, one inside it, the local
  // user and someone this device has never remembered.
  for (const QString& uid : {u"guest"_s, u"guest-and-account"_s, u"local-user"_s, u"other"_s}) {
    runTask(repos().memberships().create(NewMembership{
        .bandId = kSyncedBand, .userId = uid, .displayName = uid, .role = MembershipRole::Member, .updatedBy = uid}));
  }
  // The answer joins the stored set with the members' ids, which is why acct appears without a
  // membership. The user asked about, local-user and the plain guest drop out, while the unknown
  // other stays in.
  EXPECT_EQ(runTask(foreignRealIdentities(u"me"_s, repos())),
            (QStringList{u"acct"_s, u"guest-and-account"_s, u"other"_s}));
  // Seen from acct, the picture turns round: acct is left out and me now counts as foreign.
  EXPECT_EQ(runTask(foreignRealIdentities(u"acct"_s, repos())),
            (QStringList{u"guest-and-account"_s, u"me"_s, u"other"_s}));
}

TEST_F(OwnRoleMirrorTest, QuarantinedNotesResumeOnlyInServerBackedBands) {
  // Writes the row directly with pending_sync 0, the state in which a note waits without being
  // synced.
  const auto addNote = [&](const QString& id, const QString& band, const QString& owner) {
    exec(
        u"INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, updated_by, "
        u"pending_sync, deleted) VALUES (?, ?, 'song', ?, 'band', 'text', 0, ?, 0, 0)"_s,
        {SqlValue(id), SqlValue(band), SqlValue(owner), SqlValue(owner)}, {u"notes"_s});
  };
  addNote(u"n1"_s, kSyncedBand, u"me"_s);
  addNote(u"n2"_s, kLocalBand, u"local-only"_s);
  runTask(repos().memberships().create(NewMembership{.bandId = kLocalBand,
                                                     .userId = u"local-only"_s,
                                                     .displayName = u"L"_s,
                                                     .role = MembershipRole::Leader,
                                                     .updatedBy = u"local-only"_s}));
  // The note n2 does belong to this user, who even leads the band, but the band exists only on the
  // device. So nothing is resumed, no row is marked and no message is logged.
  EXPECT_EQ(runTask(reuniteQuarantinedNotes(repos(), u"local-only"_s)), 0);
  EXPECT_EQ(count(u"notes"_s, u"pending_sync = 1"_s), 0);
  EXPECT_FALSE(logged().contains(u"Note ownership"_s));

  // The same call for the owner of n1 in the synced band resumes one note. The returned number is
  // the count of notes resumed, and the query confirms that it was n1 that got pending_sync 1.
  EXPECT_EQ(runTask(reuniteQuarantinedNotes(repos(), u"me"_s)), 1);
  EXPECT_EQ(count(u"notes"_s, u"pending_sync = 1 AND id = 'n1'"_s), 1);
  EXPECT_TRUE(
      logged().contains(u"Note ownership: 1 quarantined note(s) resumed syncing under their own owner (issue #661)"_s));
}

}  // namespace
