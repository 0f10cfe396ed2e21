/*
 * Checks the reads of the song repository, both watches that give a new value after a commit and
 * tasks that read once. Rows are written with plain SQL through addSong and set, which name the
 * songs table to exec. Collected gathers what a watch gives, and waitFor(n) waits until n values
 * are in. Where a trace is started, it starts after the first rows are stored, so a test can tell
 * a query that never ran from one whose equal result was held back.
 */
#include "core/errors.h"
#include "fakes/library_fixture.h"
#include "repositories/song_repository.h"
#include "support/collected.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class SongReadsTest : public LibraryFixture {
 protected:
  // The repository is a temporary that is gone at the end of the statement using it, while the
  // tests go on collecting from its watches. A watch must therefore not depend on the repository
  // object staying alive.
  DriftSongRepository songs() { return DriftSongRepository(db()); }

  // A song row with the given title, update time and trash state.
  void addSong(const QString& id, const QString& title, qint64 updatedAt = 100, bool deleted = false,
               const QString& bandId = kSyncedBand) {
    // Columns not named here take their schema defaults. Tests count on that for a song that is no
    // PDF and has no chart text.
    exec(QStringLiteral("INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted) "
                        "VALUES (?, ?, ?, 'A', ?, 'u', ?)"),
         {id, bandId, title, updatedAt, deleted}, {QStringLiteral("songs")});
  }
  // The assignment becomes part of the SQL, and args fill any placeholders in it. The id is
  // appended last because its placeholder stands in the WHERE clause, after those: with
  // "sync_base_json = ?" the JSON is bound first, then the id.
  void set(const QString& id, const QString& assignment, SqlArgs args = {}) {
    args.push_back(id);
    exec(QStringLiteral("UPDATE songs SET %1 WHERE id = ?").arg(assignment), args, {QStringLiteral("songs")});
  }
  // Counts runs of the summary query by a column name in double quotes. The updates in this class
  // write column names without quotes, so they are not counted.
  qsizetype summaryRuns() const { return traced.filter(QStringLiteral("\"autoscroll_seconds\"")).size(); }
};

TEST_F(SongReadsTest, SummariesReadTheListColumnsInBinaryTitleOrder) {
  addSong(QStringLiteral("s1"), QStringLiteral("a song"));
  addSong(QStringLiteral("s2"), QStringLiteral("B song"));
  addSong(QStringLiteral("s3"), QStringLiteral("trashed"), 100, true);
  addSong(QStringLiteral("s4"), QStringLiteral("other band"), 100, false, kLocalBand);
  set(QStringLiteral("s1"),
      QStringLiteral("capo = 3, tags_json = '[\"Rock\"]', tag_colors_json = '{\"rock\":4}', chart_is_pdf = 1, "
                     "autoscroll_seconds = 90, chordpro_body = '[G]la'"));
  startTrace();

  Collected<QList<SongSummary>> summaries(songs().watchAllSummaries(kSyncedBand));
  const QList<SongSummary>& first = summaries.waitFor(1);

  // The trashed song and the one in the other band are left out, which leaves two of the four.
  ASSERT_EQ(first.size(), 2);
  // In binary order "B" (0x42) comes before "a" (0x61). An order that ignored case would put s1
  // first.
  EXPECT_EQ(first[0].id, QStringLiteral("s2"));
  EXPECT_EQ(first[1].id, QStringLiteral("s1"));
  EXPECT_EQ(first[1].capo, 3);
  EXPECT_EQ(first[1].tags, QStringList{QStringLiteral("Rock")});
  EXPECT_EQ(first[1].tagColors, (TagColorMap{{QStringLiteral("rock"), 4}}));
  EXPECT_TRUE(first[1].chartIsPdf);
  EXPECT_FALSE(first[0].chartIsPdf);
  ASSERT_EQ(summaryRuns(), 1);
  const QString sql = traced.filter(QStringLiteral("\"autoscroll_seconds\"")).front();
  EXPECT_TRUE(sql.startsWith(QStringLiteral(
      "SELECT \"id\", \"title\", \"artist\", \"song_key\", \"tempo\", \"capo\", \"tags_json\", \"tag_colors_json\", "
      "\"spotify_url\", \"audio_url\", \"youtube_url\", \"autoscroll_seconds\", \"duration_seconds\", "
      "\"chart_is_pdf\", \"updated_at\" FROM")))
      << sql.toStdString();
  // The chart text of s1 was set above, so this shows that a list of summaries does not load chart
  // bodies.
  EXPECT_FALSE(sql.contains(QStringLiteral("chordpro_body")));
}

TEST_F(SongReadsTest, SummariesPassNothingOnForSyncBookkeeping) {
  addSong(QStringLiteral("s1"), QStringLiteral("Song"));
  startTrace();
  Collected<QList<SongSummary>> summaries(songs().watchAllSummaries(kSyncedBand));
  summaries.waitFor(1);

  set(QStringLiteral("s1"), QStringLiteral("pending_sync = 1"));
  set(QStringLiteral("s1"), QStringLiteral("sync_base_json = '{}'"));
  set(QStringLiteral("s1"), QStringLiteral("synced_at = 5"));
  set(QStringLiteral("s1"), QStringLiteral("chordpro_body = '[G]new'"));
  // The first run and the four updates make five. Waiting for the fifth proves that the query did
  // run again and that its equal results were dropped, not that the watch was still behind.
  pumpUntil([&] { return summaryRuns() >= 5; });
  EXPECT_EQ(summaries.values.size(), 1);

  set(QStringLiteral("s1"), QStringLiteral("title = 'Renamed'"));
  // A listed column changed, so this one comes through. It arrives as the second value, which
  // confirms that the four updates before it added none.
  EXPECT_EQ(summaries.waitFor(2).front().title, QStringLiteral("Renamed"));
  EXPECT_EQ(summaries.values.size(), 2);
}

TEST_F(SongReadsTest, TheTrashComesNewestFirstThenByTitleThenById) {
  // The song with id b is stored before a, so insertion order cannot pass for order by id.
  addSong(QStringLiteral("b"), QStringLiteral("Same"), 200, true);
  addSong(QStringLiteral("a"), QStringLiteral("Same"), 200, true);
  addSong(QStringLiteral("c"), QStringLiteral("Alpha"), 200, true);
  addSong(QStringLiteral("d"), QStringLiteral("Newest"), 300, true);
  addSong(QStringLiteral("e"), QStringLiteral("Oldest"), 100, true);
  // The live song has the latest time of all, so it would come first if the trash let live songs
  // in.
  addSong(QStringLiteral("live"), QStringLiteral("Live"), 400);

  Collected<QList<Song>> trash(songs().watchDeleted(kSyncedBand));
  // d leads with 300 and e ends with 100. Among the three at 200, "Alpha" comes before the two
  // titled "Same", and those two fall back to their ids, a before b.
  EXPECT_EQ(idsOf(trash.waitFor(1)), (QStringList{QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("a"),
                                                  QStringLiteral("b"), QStringLiteral("e")}));
  Collected<qint64> trashed(songs().watchDeletedCount(kSyncedBand));
  EXPECT_EQ(trashed.waitFor(1), 5);
  Collected<qint64> live(songs().watchActiveCount(kSyncedBand));
  EXPECT_EQ(live.waitFor(1), 1);
  Collected<QList<Song>> all(songs().watchAll(kSyncedBand));
  EXPECT_EQ(idsOf(all.waitFor(1)), QStringList{QStringLiteral("live")});
}

TEST_F(SongReadsTest, LatestUpdateIsAbsentWithoutLiveSongsAndSkipsEqualValues) {
  // 900 is later than any live song's time below, so it would show up if trashed songs counted.
  addSong(QStringLiteral("t"), QStringLiteral("Trashed"), 900, true);
  Collected<std::optional<QDateTime>> latest(songs().watchLatestUpdatedAt(kSyncedBand));
  EXPECT_EQ(latest.waitFor(1), std::nullopt);

  addSong(QStringLiteral("s1"), QStringLiteral("Song"), 100);
  EXPECT_EQ(latest.waitFor(2), QDateTime::fromSecsSinceEpoch(100, Qt::UTC));
  // The latest time is still 100 after this song, so no value is passed on. The third value is
  // then the 150 of s3, and the total stays at three.
  addSong(QStringLiteral("s2"), QStringLiteral("Older"), 50);
  addSong(QStringLiteral("s3"), QStringLiteral("Newer"), 150);
  EXPECT_EQ(latest.waitFor(3), QDateTime::fromSecsSinceEpoch(150, Qt::UTC));
  EXPECT_EQ(latest.values.size(), 3);
}

TEST_F(SongReadsTest, WatchByIdGoesFromAbsentToTheSong) {
  Collected<std::optional<Song>> watched(songs().watchById(QStringLiteral("s1")));
  EXPECT_EQ(watched.waitFor(1).has_value(), false);
  // The song is stored as trashed: a watch by id still gives it and leaves it to the caller to
  // look at deleted.
  addSong(QStringLiteral("s1"), QStringLiteral("Song"), 100, true);
  const std::optional<Song>& song = watched.waitFor(2);
  ASSERT_TRUE(song);
  EXPECT_EQ(song->title, QStringLiteral("Song"));
  EXPECT_TRUE(song->deleted);
}

TEST_F(SongReadsTest, GetByIdsFindsStoredSongsAndSkipsTheQueryForNone) {
  addSong(QStringLiteral("s1"), QStringLiteral("One"));
  addSong(QStringLiteral("s2"), QStringLiteral("Two"), 100, true);
  startTrace();
  // An empty request is answered without any statement, which the empty trace proves.
  EXPECT_TRUE(runTask(songs().getByIds({})).isEmpty());
  EXPECT_TRUE(traced.isEmpty());

  // A missing id is skipped without an error, and a trashed song is found like a live one. The
  // result is sorted before the comparison because the order of the answer is not promised.
  QStringList found =
      idsOf(runTask(songs().getByIds({QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("missing")})));
  found.sort();
  EXPECT_EQ(found, (QStringList{QStringLiteral("s1"), QStringLiteral("s2")}));
  EXPECT_EQ(runTask(songs().getById(QStringLiteral("missing"))).has_value(), false);
}

TEST_F(SongReadsTest, LyricsBodiesLeaveOutPdfEmptyAndTrashedCharts) {
  addSong(QStringLiteral("text"), QStringLiteral("Text"));
  addSong(QStringLiteral("pdf"), QStringLiteral("Pdf"));
  addSong(QStringLiteral("empty"), QStringLiteral("Empty"));
  addSong(QStringLiteral("trashed"), QStringLiteral("Trashed"), 100, true);
  // The pdf and trashed songs get the same text as the live one, so each is left out for its own
  // reason and not for lack of a body. The song named empty gets none.
  for (const char16_t* id : {u"text", u"pdf", u"trashed"}) {
    set(QStringView(id).toString(), QStringLiteral("chordpro_body = '[G]words'"));
  }
  set(QStringLiteral("pdf"), QStringLiteral("chart_is_pdf = 1"));

  const QHash<QString, QString> bodies = runTask(songs().readLyricsBodies(kSyncedBand));
  EXPECT_EQ(bodies, (QHash<QString, QString>{{QStringLiteral("text"), QStringLiteral("[G]words")}}));
}

TEST_F(SongReadsTest, TheSyncBaseChart) {
  addSong(QStringLiteral("s1"), QStringLiteral("Song"));
  // Stores the given value as the sync base of s1 and reads the chart back. The value is bound, so
  // a default SqlValue stores a real NULL.
  const auto base = [&](const SqlValue& json) {
    set(QStringLiteral("s1"), QStringLiteral("sync_base_json = ?"), {json});
    return runTask(songs().syncBaseChordproBody(QStringLiteral("s1")));
  };
  // No value means that there is no base at all, either because the song is missing or because its
  // column is NULL.
  EXPECT_EQ(runTask(songs().syncBaseChordproBody(QStringLiteral("missing"))), std::nullopt);
  EXPECT_EQ(base(SqlValue()), std::nullopt);
  // Here a base exists but holds no chart, whether the key is missing or null. That gives an empty
  // string, so a caller can tell it from having no base.
  EXPECT_EQ(base(u"{\"title\":\"x\"}"), QString());
  EXPECT_EQ(base(u"{\"chordproBody\":null}"), QString());
  EXPECT_EQ(base(u"{\"chordproBody\":\"[G]la\"}"), QStringLiteral("[G]la"));
  // Valid JSON that is not an object is refused in the same way as text that does not parse,
  // instead of passing for a missing base.
  EXPECT_THROW(base(u"[]"), FormatError);
  EXPECT_THROW(base(u"not json"), FormatError);
}

TEST_F(SongReadsTest, UnreadableTagsFailTheReadAndTheWatch) {
  addSong(QStringLiteral("s1"), QStringLiteral("Song"));
  set(QStringLiteral("s1"), QStringLiteral("tags_json = '{\"not\":\"a list\"}'"));

  // The tags are valid JSON of the wrong shape, an object where a list belongs. One such row is
  // enough to fail the read.
  EXPECT_THROW(runTask(songs().getById(QStringLiteral("s1"))), FormatError);
  Collected<QList<Song>> all(songs().watchAll(kSyncedBand));
  // A watch has no caller to throw to, so the failure arrives in errors and no partial list is
  // given.
  pumpUntil([&] { return !all.errors.isEmpty(); });
  EXPECT_TRUE(all.values.isEmpty());
  Collected<QList<SongSummary>> summaries(songs().watchAllSummaries(kSyncedBand));
  pumpUntil([&] { return !summaries.errors.isEmpty(); });
  // The failed reads leave the stored text as it was: they do not replace it with an empty list.
  EXPECT_EQ(row(QStringLiteral("songs"), QStringLiteral("s1")).at(QStringLiteral("tags_json")),
            SqlValue(u"{\"not\":\"a list\"}"));
}

TEST_F(SongReadsTest, ChartFactsReadTheChartAsStoredBytesAndPassOnlyChangesOn) {
  addSong(QStringLiteral("s1"), QStringLiteral("One"));
  addSong(QStringLiteral("s2"), QStringLiteral("Two"), 100, true);
  addSong(QStringLiteral("s3"), QStringLiteral("Not asked for"));
  set(QStringLiteral("s1"), QStringLiteral("song_key = 'G', tempo = 96, duration_seconds = 200, chordpro_body = ?"),
      {QStringLiteral("\uFEFF{title: \u00E9}")});
  startTrace();

  Collected<QList<SongChartFacts>> facts(
      songs().watchChartFacts({QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("gone")}));
  const QList<SongChartFacts>& first = facts.waitFor(1);
  // s2 is included although it is trashed, gone has no row, and s3 was not asked for.
  ASSERT_EQ(first.size(), 2);
  // The chart comes as UTF-8 bytes: U+FEFF is EF BB BF and U+00E9 is C3 A9. The leading mark must
  // survive, as anything computed from these bytes would change without it.
  EXPECT_EQ(first[0], (SongChartFacts{.id = QStringLiteral("s1"),
                                      .songKey = QStringLiteral("G"),
                                      .tempo = 96,
                                      .durationSeconds = 200,
                                      .deleted = false,
                                      .chart = QByteArray("\xEF\xBB\xBF{title: \xC3\xA9}")}));
  EXPECT_TRUE(first[1].deleted);
  EXPECT_EQ(first[1].chart, QByteArray());
  // json_each appears in the facts query, so it picks that query out of the trace. As updated_at
  // is not read, a new time alone cannot make the facts differ.
  const QString sql = traced.filter(QStringLiteral("json_each")).front();
  EXPECT_FALSE(sql.contains(QStringLiteral("updated_at"))) << sql.toStdString();

  // A commit that leaves the facts as they were passes nothing on.
  set(QStringLiteral("s3"), QStringLiteral("title = 'Renamed'"));
  set(QStringLiteral("s1"), QStringLiteral("synced_at = 5"));
  // The first run and two commits make three runs. Waiting for them before changing the tempo
  // ensures that the second value is due to the tempo.
  pumpUntil([&] { return traced.filter(QStringLiteral("json_each")).size() >= 3; });
  set(QStringLiteral("s1"), QStringLiteral("tempo = 120"));
  EXPECT_EQ(facts.waitFor(2)[0].tempo, 120);
  EXPECT_EQ(facts.values.size(), 2);

  // An empty set and a set past the placeholder limit are one statement.
  QSet<QString> many;
  // These ids match no song. With s1 the set holds 1001 ids, and just one row comes back.
  for (int i = 0; i < 1000; ++i) many.insert(QStringLiteral("x%1").arg(i));
  many.insert(QStringLiteral("s1"));
  Collected<QList<SongChartFacts>> all(songs().watchChartFacts(many));
  EXPECT_EQ(all.waitFor(1).size(), 1);
  // An empty set still gives one empty list, so a listener is not left waiting.
  Collected<QList<SongChartFacts>> none(songs().watchChartFacts({}));
  EXPECT_TRUE(none.waitFor(1).isEmpty());
}

}  // namespace
