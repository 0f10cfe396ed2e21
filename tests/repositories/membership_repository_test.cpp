/*
 * Runs the membership repository against a library database and compares what it returns with the
 * rows underneath. Memberships go in through create, or through raw SQL where the repository has
 * no way to make the state wanted, and come back through getAll, the id sets or a watch. Each call
 * builds a new repository, so what one call leaves for the next has to be in the database. Stamps
 * are compared with the fixture's now(), so a test that needs two different times advances the
 * clock between the writes.
 */
#include "repositories/membership_repository.h"

#include "core/errors.h"
#include "core/exit_flag.h"
#include "fakes/library_database_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class MembershipRepositoryTest : public LibraryDatabaseTest {
 protected:
  // Returns a temporary, so a watch started through it has to go on working after this repository
  // object is gone.
  DriftMembershipRepository memberships() { return DriftMembershipRepository(db()); }
  // Creates through the repository and returns the record it gives back, so later steps can use
  // the generated id. The display name follows from the user id: "u1" is stored as "Name of u1".
  Membership join(const QString& bandId, const QString& userId, MembershipRole role = MembershipRole::Member) {
    return runTask(memberships().create(
        NewMembership{bandId, userId, QStringLiteral("Name of ") + userId, role, QStringLiteral("u0")}));
  }
  // Sets the flag with SQL and keeps the row, so the tests can tell a query that filters deleted
  // rows from one that counts them.
  void remove(const Membership& m) { exec(QStringLiteral("UPDATE memberships SET deleted = 1 WHERE id = ?"), {m.id}); }
  // Keeps the order getAll gives, so one comparison checks both the selection and the sorting.
  QStringList liveIds(const QString& bandId) {
    QStringList ids;
    for (const Membership& m : runTask(memberships().getAll(bandId))) ids << m.id;
    return ids;
  }

  struct Watched {
    QList<QList<Membership>> values;
    QStringList errors;
    int done = 0;
  };
  // The callbacks write into `into` by reference, so the Watched must outlive the subscription.
  // The tests declare it first: locals are destroyed in reverse order, so the subscription goes
  // before it.
  Subscription watch(const QString& bandId, Watched& into) {
    return memberships().watchAll(bandId).listen([&into](const QList<Membership>& v) { into.values << v; },
                                                 [&into](std::exception_ptr e) { into.errors << describeException(e); },
                                                 [&into] { ++into.done; });
  }
};

TEST_F(MembershipRepositoryTest, CreateStoresTheRoleByNameAndAllowsASecondMembership) {
  const Membership first = join(QStringLiteral("b1"), QStringLiteral("u1"), MembershipRole::Contributor);
  const Membership second = join(QStringLiteral("b1"), QStringLiteral("u1"));
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(first.updatedAt, now());
  EXPECT_FALSE(first.deleted);
  const QList<ResultRow> rows =
      query(QStringLiteral("SELECT role, band_id, user_id, display_name, updated_by FROM memberships WHERE id = ?"),
            {first.id});
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.front().at(QStringLiteral("role")).toText(), QStringLiteral("contributor"));
  EXPECT_EQ(rows.front().at(QStringLiteral("display_name")).toText(), QStringLiteral("Name of u1"));
  EXPECT_EQ(rows.front().at(QStringLiteral("updated_by")).toText(), QStringLiteral("u0"));
  // Both memberships have the same band and user, yet the table holds two rows: create neither
  // replaces nor refuses a repeated pair.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM memberships WHERE band_id = 'b1' AND user_id = 'u1'")), 2);

  // Starts empty, so a getAll that leaves the first membership out fails the comparison as well as
  // one that reads a wrong role.
  std::optional<MembershipRole> readRole;
  for (const Membership& read : runTask(memberships().getAll(QStringLiteral("b1")))) {
    if (read.id == first.id) readRole = read.role;
  }
  EXPECT_EQ(readRole, MembershipRole::Contributor);
}

TEST_F(MembershipRepositoryTest, GetAllGivesTheBandsLiveMembershipsNewestFirst) {
  const Membership a = join(QStringLiteral("b1"), QStringLiteral("u1"));
  // updated_at is stored in whole seconds, so a step of 1,000 ms is the smallest that surely gives
  // two rows different stamps to sort by.
  clock.advanceMs(1'000);
  const Membership gone = join(QStringLiteral("b1"), QStringLiteral("u2"));
  clock.advanceMs(1'000);
  const Membership c = join(QStringLiteral("b1"), QStringLiteral("u3"));
  // Same user and same time as c's neighbour, but in another band, so it must not turn up in b1's
  // list.
  join(QStringLiteral("b2"), QStringLiteral("u1"));
  remove(gone);
  // a was written at 0 s, gone at 1 s and c at 2 s. With gone deleted, newest first leaves c and
  // then a.
  EXPECT_EQ(liveIds(QStringLiteral("b1")), (QStringList{c.id, a.id}));
}

TEST_F(MembershipRepositoryTest, UpdateWritesNameRoleAndStampOnly) {
  const Membership m = join(QStringLiteral("b1"), QStringLiteral("u1"));
  // The update is aimed at a deleted row. It still has to write the new values, and the flag must
  // still be 1 afterwards, so an update does not bring a membership back.
  remove(m);
  clock.advanceMs(7'000);
  Membership edited = m.copyWith(
      {.displayName = QStringLiteral("Renamed"), .role = MembershipRole::Leader, .updatedBy = QStringLiteral("u5")});
  // The record handed to update claims another band and user. The row is expected to keep b1 and
  // u1, so update must leave these two columns out.
  edited.bandId = QStringLiteral("b2");
  edited.userId = QStringLiteral("u2");
  const Membership written = runTask(memberships().update(edited));
  EXPECT_EQ(written.updatedAt, now());

  // Reads the row by SQL, since getAll would leave this deleted membership out.
  const QList<ResultRow> rows = query(QStringLiteral("SELECT * FROM memberships WHERE id = ?"), {m.id});
  ASSERT_EQ(rows.size(), 1);
  const ResultRow& row = rows.front();
  EXPECT_EQ(row.at(QStringLiteral("display_name")).toText(), QStringLiteral("Renamed"));
  EXPECT_EQ(row.at(QStringLiteral("role")).toText(), QStringLiteral("leader"));
  EXPECT_EQ(row.at(QStringLiteral("updated_at")).toInt(), now().toSecsSinceEpoch());
  EXPECT_EQ(row.at(QStringLiteral("updated_by")).toText(), QStringLiteral("u5"));
  EXPECT_EQ(row.at(QStringLiteral("band_id")).toText(), QStringLiteral("b1"));
  EXPECT_EQ(row.at(QStringLiteral("user_id")).toText(), QStringLiteral("u1"));
  EXPECT_EQ(row.at(QStringLiteral("deleted")).toInt(), 1);
}

// u1 ends with two live memberships in b1, one in b2, a deleted leader and a live member in b3,
// and a deleted one in b4. u2 has a single deleted one.
TEST_F(MembershipRepositoryTest, IdSetsLeaveOutDeletedMembershipsExceptTheUserSet) {
  join(QStringLiteral("b1"), QStringLiteral("u1"), MembershipRole::Leader);
  join(QStringLiteral("b1"), QStringLiteral("u1"));
  join(QStringLiteral("b2"), QStringLiteral("u1"));
  remove(join(QStringLiteral("b3"), QStringLiteral("u1"), MembershipRole::Leader));
  join(QStringLiteral("b3"), QStringLiteral("u1"));
  remove(join(QStringLiteral("b4"), QStringLiteral("u1")));
  remove(join(QStringLiteral("b1"), QStringLiteral("u2")));

  // b3 stays because one of its two memberships is live, while b4 has none left.
  EXPECT_EQ(runTask(memberships().bandIdsForUser(QStringLiteral("u1"))),
            (QSet<QString>{QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")}));
  // The leader role and the live state must meet in one row: in b3 the leader row is deleted and
  // the live row is a plain member, so b3 does not count.
  EXPECT_EQ(runTask(memberships().leaderBandIdsForUser(QStringLiteral("u1"))), QSet<QString>{QStringLiteral("b1")});
  EXPECT_EQ(runTask(memberships().bandIdsForUser(QStringLiteral("u2"))), QSet<QString>{});
  // Unlike the band sets, this one takes deleted rows in, so u2 appears although it has no band.
  EXPECT_EQ(runTask(memberships().distinctUserIds()), (QSet<QString>{QStringLiteral("u1"), QStringLiteral("u2")}));
}

TEST_F(MembershipRepositoryTest, AnUnknownStoredRoleFailsTheReadAndTheWatch) {
  join(QStringLiteral("b1"), QStringLiteral("u1"));
  // Written by SQL because create takes a MembershipRole and could not store the text 'owner'.
  exec(
      QStringLiteral("INSERT INTO memberships (id, band_id, user_id, display_name, role, updated_at, updated_by) "
                     "VALUES ('m9', 'b1', 'u9', 'Nine', 'owner', 0, 'u0')"));
  // One unreadable row fails the whole read, although u1's row beside it is fine.
  EXPECT_THROW(runTask(memberships().getAll(QStringLiteral("b1"))), ArgumentError);

  Watched watched;
  auto sub = watch(QStringLiteral("b1"), watched);
  pumpUntil([&] { return !watched.errors.isEmpty(); });
  EXPECT_TRUE(watched.errors.front().contains(QStringLiteral("owner")));
  // The failure comes in place of a list; no shortened list without the bad row is delivered.
  EXPECT_TRUE(watched.values.isEmpty());
}

TEST_F(MembershipRepositoryTest, WatchAllFollowsWrites) {
  Watched watched;
  auto sub = watch(QStringLiteral("b1"), watched);
  // Waits for the first list, empty here, before writing. Otherwise the write could already be
  // part of the first list and the second would not be a reaction to it.
  pumpUntil([&] { return watched.values.size() == 1; });
  EXPECT_TRUE(watched.values.front().isEmpty());
  const Membership m = join(QStringLiteral("b1"), QStringLiteral("u1"));
  pumpUntil([&] { return watched.values.size() == 2; });
  ASSERT_EQ(watched.values.back().size(), 1);
  EXPECT_EQ(watched.values.back().front().id, m.id);
}

TEST_F(MembershipRepositoryTest, AClosedDatabaseEndsTheWatchQuietlyOnlyOnceExitBegan) {
  join(QStringLiteral("b1"), QStringLiteral("u1"));
  runTask(db().close());

  Watched before;
  auto first = watch(QStringLiteral("b1"), before);
  pumpUntil([&] { return !before.errors.isEmpty(); });
  // Before exit began, the closed database is reported as an error and the stream does not count
  // as done.
  EXPECT_EQ(before.done, 0);

  // Comes after the first watch has failed, because the same closed database must now give the
  // other outcome.
  setExitInFlight();
  Watched after;
  // The capture starts before the watch does, so the message is caught whenever the watch writes
  // it.
  testing::internal::CaptureStderr();
  auto second = watch(QStringLiteral("b1"), after);
  // An error ends the wait too, so a wrong outcome is reported by the checks below.
  pumpUntil([&] { return after.done == 1 || !after.errors.isEmpty(); });
  EXPECT_NE(testing::internal::GetCapturedStderr().find("exit: membership watch abandoned"), std::string::npos);
  EXPECT_TRUE(after.errors.isEmpty());
  EXPECT_EQ(after.done, 1);
  EXPECT_TRUE(after.values.isEmpty());
}

}  // namespace
