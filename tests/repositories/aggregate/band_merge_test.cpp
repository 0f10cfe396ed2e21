/*
 * Exercises the merge of one band into another, run against a real test database and checked row
 * by row. The fixture fills a source band with live, tombstoned and pending content and with notes
 * of three different owners, and merge() builds a request that each test adjusts. The tests cover
 * the refusals, which must write nothing, then a full merge, then one that leaves a song and a
 * setlist behind.
 */
#include "aggregate_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString kSource = QStringLiteral("band-source");
// Some counts below spell this id out as 'band-synced' in their SQL, so the two must stay the
// same.
const QString kTarget = kSyncedBand;
const QString kMerging = QStringLiteral("U");
const QString kForeign = QStringLiteral("F");

class BandMergeTest : public AggregateFixture {
 protected:
  void SetUp() override {
    AggregateFixture::SetUp();
    addBand(kSource, QStringLiteral("LOCAL1"));
    addMembership(QStringLiteral("m-source"), kSource, kMerging);
    // The stamps 70, 80 and 90 differ from one another and from the default 100, so a song that
    // gets restamped shows.
    addSong(QStringLiteral("s-live"), kSource, false, false, 70);
    addSong(QStringLiteral("s-gone"), kSource, true, false, 80);
    addSong(QStringLiteral("s-sample"), kSource, false, true, 90);
    addSetlist(QStringLiteral("l-live"), kSource);
    addSetlist(QStringLiteral("l-gone"), kSource, QStringLiteral("[]"), true);
    // The three notes stand for the three cases of ownership: the merging user, the guest
    // "local-user" and a foreign account. The foreign note starts as pending so that a cleared
    // flag can be seen.
    addNote(QStringLiteral("n-own"), kSource, QStringLiteral("s-live"), kMerging);
    addNote(QStringLiteral("n-guest"), kSource, QStringLiteral("s-sample"), QStringLiteral("local-user"));
    addNote(QStringLiteral("n-foreign"), kSource, QStringLiteral("s-live"), kForeign, false, true);
  }

  // Songs come first here although the struct is filled with setlists first. Both sets have the
  // same type, so swapped arguments would still compile.
  BandMerge merge(QSet<QString> skipSongs = {}, QSet<QString> skipSetlists = {}) {
    return BandMerge{.skipSetlistIds = std::move(skipSetlists),
                     .skipSongIds = std::move(skipSongs),
                     .mergingUserId = kMerging,
                     .foreignAccountIds = {kForeign},
                     .sourceBandId = kSource,
                     .targetBandId = kTarget,
                     .actingUserId = QStringLiteral("A")};
  }
};

TEST_F(BandMergeTest, AMergeIntoItselfIsRefusedBeforeAnyStatement) {
  BandMerge into = merge();
  into.targetBandId = kSource;
  // Tracing starts after the fixture's own inserts, so the list holds what the merge runs and
  // nothing else. An empty list means that not even a transaction was begun.
  startTrace();
  try {
    runTask(repos().mergeBandInto(into));
    FAIL() << "the merge went on";
  } catch (const NamedArgumentError& error) {
    EXPECT_EQ(error.name(), QStringLiteral("targetBandId"));
    EXPECT_EQ(error.value(), kSource);
    EXPECT_EQ(error.message(), QStringLiteral("a band cannot be merged into itself"));
  }
  EXPECT_TRUE(traced.isEmpty());
}

TEST_F(BandMergeTest, AMissingOrTombstonedTargetFailsAndWritesNothing) {
  // The missing target goes first because tombstoning the real one lasts for the rest of the test.
  for (const bool tombstoned : {false, true}) {
    SCOPED_TRACE(tombstoned ? "tombstoned" : "missing");
    BandMerge into = merge();
    if (tombstoned) {
      exec(QStringLiteral("UPDATE bands SET deleted = 1 WHERE id = ?"), {kTarget});
    } else {
      into.targetBandId = QStringLiteral("nowhere");
    }
    // Read after the tombstoning update, which would otherwise count as a write of the merge.
    const qint64 before = scalar(QStringLiteral("SELECT total_changes()"));
    try {
      runTask(repos().mergeBandInto(into));
      FAIL() << "the merge went on";
    } catch (const StateError& error) {
      EXPECT_EQ(error.message(), QStringLiteral("merge target %1 no longer exists").arg(into.targetBandId));
    }
    EXPECT_EQ(changesSince(before), 0);
    EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("band_id = 'band-source'")), 3);
  }
}

TEST_F(BandMergeTest, EverythingMovesMarkedToBePushedAndTheSourceEndsTombstoned) {
  const BandMergeResult result = runTask(repos().mergeBandInto(merge()));

  // The counts include tombstoned rows: s-gone is among the three songs and l-gone among the two
  // setlists. The one quarantined note is also among the three notes.
  EXPECT_EQ(result.songs, 3);
  EXPECT_EQ(result.setlists, 2);
  EXPECT_EQ(result.notes, 3);
  EXPECT_EQ(result.quarantinedNotes, 1);
  for (const QString& id :
       QStringList{QStringLiteral("s-live"), QStringLiteral("s-gone"), QStringLiteral("s-sample")}) {
    SCOPED_TRACE(id.toStdString());
    const ResultRow song = row(QStringLiteral("songs"), id);
    EXPECT_EQ(song.at(QStringLiteral("band_id")), SqlValue(kTarget));
    // Just s-sample was pending before, so the flag on the other two comes from the merge. The
    // author stays, as a move is not an edit.
    EXPECT_EQ(song.at(QStringLiteral("pending_sync")), SqlValue(1));
    EXPECT_EQ(song.at(QStringLiteral("updated_by")), SqlValue(QStringLiteral("author")));
  }
  EXPECT_EQ(column(QStringLiteral("songs"), QStringLiteral("s-live"), QStringLiteral("updated_at")), SqlValue(70));
  EXPECT_EQ(column(QStringLiteral("songs"), QStringLiteral("s-gone"), QStringLiteral("deleted")), SqlValue(1));
  EXPECT_EQ(count(QStringLiteral("setlists"), QStringLiteral("band_id = 'band-synced' AND pending_sync = 1")), 2);

  // The guest's note is adopted by the merging user; the foreign one is kept
  // its owner's and held back.
  for (const QString& id : QStringList{QStringLiteral("n-own"), QStringLiteral("n-guest")}) {
    EXPECT_EQ(column(QStringLiteral("notes"), id, QStringLiteral("member_id")), SqlValue(kMerging));
    EXPECT_EQ(column(QStringLiteral("notes"), id, QStringLiteral("pending_sync")), SqlValue(1));
    EXPECT_EQ(column(QStringLiteral("notes"), id, QStringLiteral("band_id")), SqlValue(kTarget));
  }
  EXPECT_EQ(column(QStringLiteral("notes"), QStringLiteral("n-foreign"), QStringLiteral("member_id")),
            SqlValue(kForeign));
  // Seeded with 1, so the merge itself has cleared the flag.
  EXPECT_EQ(column(QStringLiteral("notes"), QStringLiteral("n-foreign"), QStringLiteral("pending_sync")), SqlValue(0));
  EXPECT_EQ(column(QStringLiteral("notes"), QStringLiteral("n-foreign"), QStringLiteral("band_id")), SqlValue(kTarget));

  const ResultRow source = row(QStringLiteral("bands"), kSource);
  EXPECT_EQ(source.at(QStringLiteral("deleted")), SqlValue(1));
  EXPECT_EQ(source.at(QStringLiteral("local_logo_rev")), SqlValue(0));
  // The tombstone is signed by the acting user "A", not by the merging user "U".
  EXPECT_EQ(source.at(QStringLiteral("updated_by")), SqlValue(QStringLiteral("A")));
  EXPECT_EQ(column(QStringLiteral("memberships"), QStringLiteral("m-source"), QStringLiteral("deleted")), SqlValue(1));
}

TEST_F(BandMergeTest, ALeftBehindSongEndsDeletedInTheSourceWhileItsNotesMove) {
  const BandMergeResult result =
      runTask(repos().mergeBandInto(merge({QStringLiteral("s-sample")}, {QStringLiteral("l-live")})));

  EXPECT_EQ(result.songs, 2);
  EXPECT_EQ(result.setlists, 1);
  const ResultRow sample = row(QStringLiteral("songs"), QStringLiteral("s-sample"));
  EXPECT_EQ(sample.at(QStringLiteral("band_id")), SqlValue(kSource));
  EXPECT_EQ(sample.at(QStringLiteral("deleted")), SqlValue(1));
  // The song was pending when seeded; left behind, it loses that flag and its stamp moves from 90
  // to the fixture's present time.
  EXPECT_EQ(sample.at(QStringLiteral("pending_sync")), SqlValue(0));
  EXPECT_EQ(sample.at(QStringLiteral("updated_at")), SqlValue(secs(now())));
  EXPECT_EQ(sample.at(QStringLiteral("chart_updated_at")), sample.at(QStringLiteral("updated_at")));
  EXPECT_EQ(column(QStringLiteral("setlists"), QStringLiteral("l-live"), QStringLiteral("deleted")), SqlValue(1));
  // n-guest belongs to s-sample, yet it goes to the target while its song stays in the source.
  EXPECT_EQ(column(QStringLiteral("notes"), QStringLiteral("n-guest"), QStringLiteral("band_id")), SqlValue(kTarget));
}

}  // namespace
