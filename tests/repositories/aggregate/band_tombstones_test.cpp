/*
 * Runs the bulk operations on a band's rows against a real schema and reads back what they wrote:
 * the cascading soft delete, the local retirement and the rewrite of one user id to another. SetUp
 * puts a membership, a song, a setlist and a note into the synced band, on top of the bands the
 * base fixture brings. Each test then runs an operation and compares stored columns. The stamps
 * tell touched rows from untouched ones, since seeded rows carry updated_at 100 and a cascade
 * writes the current clock.
 */
#include "aggregate_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class BandTombstonesTest : public AggregateFixture {
 protected:
  void SetUp() override {
    AggregateFixture::SetUp();
    addMembership(QStringLiteral("m1"), kSyncedBand, QStringLiteral("u1"));
    // The trailing false and true make the row live but pending sync. The cascade has to clear
    // that pending mark, while a retirement has to leave it.
    addSong(QStringLiteral("s1"), kSyncedBand, false, true);
    addSetlist(QStringLiteral("l1"), kSyncedBand, QStringLiteral("[]"), false, true);
    addNote(QStringLiteral("n1"), kSyncedBand, QStringLiteral("s1"), QStringLiteral("u1"), false, true);
  }
  // SQLite counts a row as changed when an UPDATE matches it, even if the values stay the same. A
  // difference of zero therefore proves that no row was matched, which comparing columns could
  // not.
  qint64 totalChanges() { return scalar(QStringLiteral("SELECT total_changes()")); }
};

TEST_F(BandTombstonesTest, CascadeLeavesPendingRowsDeletedAndNotPendingUnderOneStamp) {
  runTask(repos().cascadeSoftDelete(kSyncedBand, QStringLiteral("A")));

  const QList<std::pair<QString, QString>> rows{{QStringLiteral("songs"), QStringLiteral("s1")},
                                                {QStringLiteral("setlists"), QStringLiteral("l1")},
                                                {QStringLiteral("notes"), QStringLiteral("n1")}};
  for (const auto& [table, id] : rows) {
    SCOPED_TRACE(table.toStdString());
    const ResultRow stored = row(table, id);
    EXPECT_EQ(stored.at(QStringLiteral("deleted")), SqlValue(1));
    EXPECT_EQ(stored.at(QStringLiteral("pending_sync")), SqlValue(0));
    EXPECT_EQ(stored.at(QStringLiteral("updated_at")), SqlValue(secs(now())));
    EXPECT_EQ(stored.at(QStringLiteral("updated_by")), SqlValue(QStringLiteral("A")));
  }
  // Songs carry a second stamp for the chart, and the cascade must move it together with
  // updated_at.
  EXPECT_EQ(column(QStringLiteral("songs"), QStringLiteral("s1"), QStringLiteral("chart_updated_at")),
            SqlValue(secs(now())));
  EXPECT_EQ(column(QStringLiteral("memberships"), QStringLiteral("m1"), QStringLiteral("deleted")), SqlValue(1));
  EXPECT_EQ(column(QStringLiteral("bands"), kSyncedBand, QStringLiteral("deleted")), SqlValue(1));
}

TEST_F(BandTombstonesTest, CascadeOverRowsDeletedAlreadyChangesNothing) {
  runTask(repos().cascadeSoftDelete(kSyncedBand, QStringLiteral("A")));
  // With a later clock and another user, a second pass that rewrote the rows would leave visible
  // traces.
  clock.advanceMs(60'000);
  const qint64 before = totalChanges();

  runTask(repos().cascadeSoftDelete(kSyncedBand, QStringLiteral("B")));

  EXPECT_EQ(changesSince(before), 0);
  EXPECT_EQ(column(QStringLiteral("songs"), QStringLiteral("s1"), QStringLiteral("updated_by")),
            SqlValue(QStringLiteral("A")));
}

TEST_F(BandTombstonesTest, RetireTombstonesOnlyTheBandAndItsMemberships) {
  // A nonzero revision makes the reset to 0 observable.
  exec(QStringLiteral("UPDATE bands SET local_logo_rev = 3 WHERE id = ?"), {kSyncedBand});
  runTask(repos().retireBandLocally(kSyncedBand, QStringLiteral("A")));

  const ResultRow band = row(QStringLiteral("bands"), kSyncedBand);
  EXPECT_EQ(band.at(QStringLiteral("deleted")), SqlValue(1));
  EXPECT_EQ(band.at(QStringLiteral("local_logo_rev")), SqlValue(0));
  EXPECT_EQ(band.at(QStringLiteral("updated_by")), SqlValue(QStringLiteral("A")));
  EXPECT_EQ(column(QStringLiteral("memberships"), QStringLiteral("m1"), QStringLiteral("deleted")), SqlValue(1));
  // Content rows keep their old stamp and their pending mark, so retiring the band does not reach
  // them.
  EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("deleted = 0 AND pending_sync = 1 AND updated_at = 100")), 1);
  EXPECT_EQ(count(QStringLiteral("setlists"), QStringLiteral("deleted = 0 AND pending_sync = 1")), 1);
  EXPECT_EQ(count(QStringLiteral("notes"), QStringLiteral("deleted = 0 AND pending_sync = 1")), 1);
}

TEST_F(BandTombstonesTest, MigrateAttributionRewritesTheAuthorAndOwnerOnly) {
  exec(QStringLiteral("UPDATE bands SET updated_by = 'author'"));
  exec(QStringLiteral("UPDATE notes SET member_id = 'author'"));
  startTrace();
  // Equal ids must return before any SQL is sent. The trace starts after the two setup updates, so
  // it can stay empty.
  runTask(repos().migrateAttribution(QStringLiteral("author"), QStringLiteral("author")));
  EXPECT_TRUE(traced.isEmpty());

  runTask(repos().migrateAttribution(QStringLiteral("author"), QStringLiteral("uid")));

  // Both bands are rewritten, because the call names no band.
  EXPECT_EQ(count(QStringLiteral("bands"), QStringLiteral("updated_by = 'uid'")), 2);
  for (const QString& table : QStringList{QStringLiteral("memberships"), QStringLiteral("songs"),
                                          QStringLiteral("setlists"), QStringLiteral("notes")}) {
    SCOPED_TRACE(table.toStdString());
    // The id changes without a new stamp: updated_at stays 100, so the rewrite does not look like
    // a fresh edit.
    EXPECT_EQ(count(table, QStringLiteral("updated_by = 'uid' AND updated_at = 100 AND deleted = 0")), 1);
  }
  EXPECT_EQ(count(QStringLiteral("notes"), QStringLiteral("member_id = 'uid' AND pending_sync = 1")), 1);
  const ResultRow song = row(QStringLiteral("songs"), QStringLiteral("s1"));
  EXPECT_EQ(song.at(QStringLiteral("created_by")), SqlValue(QStringLiteral("creator")));
  EXPECT_EQ(song.at(QStringLiteral("pending_sync")), SqlValue(1));
  EXPECT_EQ(song.at(QStringLiteral("chart_updated_at")), SqlValue(100));
}

}  // namespace
