/*
 * Checks the writes to a single stored song: the full update, the tag colours and the PDF switch.
 * SetUp stores s1 with old values, and edited() gives a song with the same id that differs from it
 * in many fields. After a call, the value in a column therefore tells whether it came from the
 * edit, was stamped by the repository or was left alone. The row starts with pending_sync at 0, so
 * a 1 shows that a write queued it.
 */
#include "fakes/library_fixture.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "repositories/song_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Stored long ago, so that a stamp of now shows.
constexpr qint64 kStoredAt = 1'600'000'000;

class SongUpdateTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // This name differs from the "old desk" in the row and the "editor desk" in the edit, so
    // updated_device shows which of the three was written.
    LocalIdentity::instance().setUpdatedDevice(QStringLiteral("this desk"));
    // The placeholders are filled in column order: the band first, then the same old time for
    // created_at, updated_at, chart_updated_at and synced_at.
    exec(QStringLiteral(
             "INSERT INTO songs (id, band_id, title, artist, tag_colors_json, chart_is_pdf, created_at, created_by, "
             "created_device, updated_device, conflict_of, updated_at, updated_by, chart_updated_at, "
             "chart_parent_hash, deleted, pending_sync, synced_at, sync_base_json, art_rev) VALUES ('s1', ?, 'Old', "
             "'Old', '{\"rock\":3}', 1, ?, 'creator', 'old desk', 'old desk', 's0', ?, 'old', ?, 'oldhash', 1, 0, ?, "
             "'{\"title\":\"Old\"}', 4)"),
         {kSyncedBand, kStoredAt, kStoredAt, kStoredAt, kStoredAt}, {QStringLiteral("songs")});
  }

  DriftSongRepository songs() { return DriftSongRepository(db()); }
  SqlValue stored(const char16_t* column) {
    return row(QStringLiteral("songs"), QStringLiteral("s1")).at(QStringView(column).toString());
  }

  // The stored song with every field the update must not write changed.
  static Song edited() {
    // The title and artist contain a tab, a line break and outer spaces to be cleaned up. capo is
    // not set here, although the chart text has a capo line.
    return Song{
        .id = QStringLiteral("s1"),
        .bandId = QStringLiteral("other band"),
        .title = QStringLiteral("  My\tSong  "),
        .artist = QStringLiteral("New\nArtist"),
        .songKey = QStringLiteral("A"),
        .tempo = 120,
        .tags = {QStringLiteral("jazz")},
        .tagColors = {{QStringLiteral("jazz"), 7}},
        .durationSeconds = 240,
        .chordproBody = QStringLiteral("{capo: 2}\n[A]la"),
        .spotifyUrl = QStringLiteral("sp"),
        .audioUrl = QStringLiteral("au"),
        .youtubeUrl = QStringLiteral("yt"),
        .autoscrollSeconds = 200,
        .chartIsPdf = false,
        .updatedAt = utcSecs(1),
        .updatedBy = QStringLiteral("editor"),
        .createdAt = utcSecs(2),
        .createdBy = QStringLiteral("someone else"),
        .createdDevice = QStringLiteral("other"),
        .updatedDevice = QStringLiteral("editor desk"),
        .conflictOf = QStringLiteral("s9"),
        .chartUpdatedAt = utcSecs(3),
        .chartParentHash = QStringLiteral("newhash"),
        .deleted = false,
        .syncedAt = utcSecs(4),
    };
  }
  static QDateTime utcSecs(qint64 s) { return QDateTime::fromSecsSinceEpoch(s, Qt::UTC); }
};

TEST_F(SongUpdateTest, UpdateWritesTheEditAndLeavesTheRest) {
  const Song written = runTask(songs().update(edited()));

  // Outer spaces are trimmed, and the tab and line break inside become single spaces. The returned
  // song carries the cleaned text, the same as the row.
  EXPECT_EQ(written.title, QStringLiteral("My Song"));
  EXPECT_EQ(written.artist, QStringLiteral("New Artist"));
  // The edit came with a time of 1 second, which the update replaces with now. The author in the
  // edit is kept.
  EXPECT_EQ(written.updatedAt, now());
  EXPECT_EQ(written.updatedBy, QStringLiteral("editor"));

  EXPECT_EQ(stored(u"title"), SqlValue(u"My Song"));
  EXPECT_EQ(stored(u"artist"), SqlValue(u"New Artist"));
  EXPECT_EQ(stored(u"song_key"), SqlValue(u"A"));
  EXPECT_EQ(stored(u"tempo"), SqlValue(120));
  // The 2 is taken from the {capo: 2} line of the chart, as the edit gives no capo of its own.
  EXPECT_EQ(stored(u"capo"), SqlValue(2));
  EXPECT_EQ(stored(u"tags_json"), SqlValue(u"[\"jazz\"]"));
  EXPECT_EQ(stored(u"duration_seconds"), SqlValue(240));
  EXPECT_EQ(stored(u"autoscroll_seconds"), SqlValue(200));
  EXPECT_EQ(stored(u"youtube_url"), SqlValue(u"yt"));
  EXPECT_EQ(stored(u"updated_at"), SqlValue(secs(now())));
  EXPECT_EQ(stored(u"pending_sync"), SqlValue(1));
  // Written exactly as the song holds them: the caller stamps them.
  EXPECT_EQ(stored(u"updated_by"), SqlValue(u"editor"));
  EXPECT_EQ(stored(u"updated_device"), SqlValue(u"editor desk"));
  EXPECT_EQ(stored(u"chart_updated_at"), SqlValue(qint64(3)));
  EXPECT_EQ(stored(u"chart_parent_hash"), SqlValue(u"newhash"));
  // Never written by an update.
  EXPECT_EQ(stored(u"band_id"), SqlValue(kSyncedBand));
  EXPECT_EQ(stored(u"tag_colors_json"), SqlValue(u"{\"rock\":3}"));
  EXPECT_EQ(stored(u"chart_is_pdf"), SqlValue(1));
  EXPECT_EQ(stored(u"created_at"), SqlValue(kStoredAt));
  EXPECT_EQ(stored(u"created_by"), SqlValue(u"creator"));
  EXPECT_EQ(stored(u"created_device"), SqlValue(u"old desk"));
  EXPECT_EQ(stored(u"conflict_of"), SqlValue(u"s0"));
  // The edit says the song is not deleted, yet the row stays in the trash: an update cannot
  // restore a song.
  EXPECT_EQ(stored(u"deleted"), SqlValue(1));
  EXPECT_EQ(stored(u"synced_at"), SqlValue(kStoredAt));
  // The last synced state is kept, so the edit can still be compared with it after the write.
  EXPECT_EQ(stored(u"sync_base_json"), SqlValue(u"{\"title\":\"Old\"}"));
  EXPECT_EQ(stored(u"art_rev"), SqlValue(4));
}

TEST_F(SongUpdateTest, UpdateOfAnUnknownIdWritesNothingAndStillGivesTheStampedCopy) {
  Song ghost = edited();
  ghost.id = QStringLiteral("ghost");
  const Song written = runTask(songs().update(ghost));
  EXPECT_EQ(written.id, QStringLiteral("ghost"));
  EXPECT_EQ(written.title, QStringLiteral("My Song"));
  EXPECT_EQ(written.updatedAt, now());
  // An unknown id is not inserted. The returned copy looks like that of a successful update, so a
  // caller cannot tell from it that nothing was stored.
  EXPECT_EQ(count(QStringLiteral("songs")), 1);
  EXPECT_EQ(stored(u"title"), SqlValue(u"Old"));
}

TEST_F(SongUpdateTest, UpdateRefusesAFieldOverItsLimitBeforeWriting) {
  Song song = edited();
  // The tags are short and all the same, so it is their number that is refused, and repeats count
  // towards it.
  song.tags = QStringList(21, QStringLiteral("t"));
  EXPECT_THROW(runTask(songs().update(song)), InputLimitException);
  EXPECT_EQ(stored(u"title"), SqlValue(u"Old"));
}

TEST_F(SongUpdateTest, EqualTagColoursWriteNothing) {
  // These are the colours already stored. The call must stop before stamping, or opening and
  // closing a colour choice would queue the song for sync.
  runTask(songs().setTagColors(QStringLiteral("s1"), {{QStringLiteral("rock"), 3}}));
  EXPECT_EQ(stored(u"updated_at"), SqlValue(kStoredAt));
  EXPECT_EQ(stored(u"pending_sync"), SqlValue(0));
}

TEST_F(SongUpdateTest, NewTagColoursNeverClaimTheSong) {
  runTask(
      songs().setTagColors(QStringLiteral("s1"),
                           {{QStringLiteral("rock"), 3}, {QStringLiteral("folk"), 200}, {QStringLiteral("blues"), 5}}));
  // folk is dropped because its colour 200 is not accepted, while the other two are kept. The keys
  // are written in sorted order, so blues comes before rock.
  EXPECT_EQ(stored(u"tag_colors_json"), SqlValue(u"{\"blues\":5,\"rock\":3}"));
  EXPECT_EQ(stored(u"updated_at"), SqlValue(secs(now())));
  EXPECT_EQ(stored(u"pending_sync"), SqlValue(1));
  // The new time and pending_sync get the colours synced, but the author, device and chart time
  // still belong to the last real edit.
  EXPECT_EQ(stored(u"updated_by"), SqlValue(u"old"));
  EXPECT_EQ(stored(u"updated_device"), SqlValue(u"old desk"));
  EXPECT_EQ(stored(u"chart_updated_at"), SqlValue(kStoredAt));
}

TEST_F(SongUpdateTest, ThePdfSwitchStampsTheAuthorThisDeviceAndTheChartTime) {
  runTask(songs().setChartIsPdf(QStringLiteral("s1"), QStringLiteral("u2"), false));
  EXPECT_EQ(stored(u"chart_is_pdf"), SqlValue(0));
  EXPECT_EQ(stored(u"updated_at"), SqlValue(secs(now())));
  EXPECT_EQ(stored(u"updated_by"), SqlValue(u"u2"));
  EXPECT_EQ(stored(u"updated_device"), SqlValue(u"this desk"));
  // Switching between PDF and text counts as a change to the chart, so its time moves here, where
  // new tag colours leave it alone.
  EXPECT_EQ(stored(u"chart_updated_at"), SqlValue(secs(now())));
  EXPECT_EQ(stored(u"pending_sync"), SqlValue(1));
}

}  // namespace
