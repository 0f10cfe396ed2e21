/*
 * Covers what creating a song through DriftSongRepository does to the database: the limit of a
 * synced band, the values read out of the chart, the stamps and defaults of a new row, and the
 * cases that must write nothing. Most tests compare the returned Song with the raw row, since the
 * two could drift apart. The last one runs the repository inside a transaction of the caller,
 * where a create must be undone together with the outer work.
 */
#include "db/sqlite_errors.h"
#include "fakes/library_fixture.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "repositories/song_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class SongCreateTest : public LibraryFixture {
 protected:
  DriftSongRepository songs() { return DriftSongRepository(db()); }

  // The smallest song the tests need. It sets no id and no chart, so tests about clashes or charts
  // add those themselves.
  static NewSong song(const QString& bandId = kSyncedBand) {
    return NewSong{.bandId = bandId,
                   .title = QStringLiteral("Title"),
                   .artist = QStringLiteral("Artist"),
                   .updatedBy = QStringLiteral("u1")};
  }
};

// At 4000 songs an ordinary create is refused, but one that names a song in conflictOf goes
// through as row 4001. The full band does not hinder a create in another band either.
TEST_F(SongCreateTest, AFullSyncedBandRefusesANewSongButNotAConflictCopy) {
  seedSongs(kSyncedBand, 4000);
  NewSong tooLong = song();
  // Despite the title of 121 characters, the message expected is the one about the band limit, so
  // capacity is reported ahead of any complaint about the title.
  tooLong.title = QString(121, u'x');

  try {
    runTask(songs().create(tooLong));
    ADD_FAILURE() << "a 4,001st song was created";
  } catch (const InputLimitException& e) {
    EXPECT_EQ(e.message(), cloudBandSongLimitMessage());
  }
  EXPECT_EQ(count(QStringLiteral("songs")), 4000);

  NewSong copy = song();
  copy.conflictOf = QStringLiteral("seed-band-synced-1");
  const Song created = runTask(songs().create(copy));
  EXPECT_EQ(created.conflictOf, copy.conflictOf);
  EXPECT_EQ(row(QStringLiteral("songs"), created.id).at(QStringLiteral("conflict_of")).toText(), *copy.conflictOf);

  EXPECT_NO_THROW(runTask(songs().create(song(kLocalBand))));
}

// A usable directive in the chart beats the value passed in; without one the passed value stands.
// Each result is checked in the returned song and in the row, except capo, which is read from the
// row only.
TEST_F(SongCreateTest, KeyTempoAndCapoComeFromTheChart) {
  struct Case {
    QString chart;
    std::optional<QString> givenKey;
    std::optional<qint64> givenTempo;
    std::optional<QString> key;
    std::optional<qint64> tempo;
    std::optional<qint64> capo;
  };
  // In the first row {key: G} wins over the given C while tempo 90 stays. "fast" is no number, so
  // the given 100 remains, but {tempo: 132} replaces it. A capo of 14 is brought down to 11, 3 is
  // kept, and 0 is stored as NULL, the same as no capo.
  const QList<Case> cases{
      {QStringLiteral("{key: G}\n[G]la"), QStringLiteral("C"), 90, QStringLiteral("G"), 90, std::nullopt},
      {QStringLiteral("{tempo: fast}"), std::nullopt, 100, std::nullopt, 100, std::nullopt},
      {QStringLiteral("{tempo: 132}"), QStringLiteral("D"), 100, QStringLiteral("D"), 132, std::nullopt},
      {QStringLiteral("{capo: 14}"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, 11},
      {QStringLiteral("{capo: 3}"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, 3},
      {QStringLiteral("{capo: 0}"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {QStringLiteral("[G]no directives"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chart.toStdString());
    NewSong given = song();
    given.chordproBody = c.chart;
    given.songKey = c.givenKey;
    given.tempo = c.givenTempo;

    const Song created = runTask(songs().create(given));
    EXPECT_EQ(created.songKey, c.key);
    EXPECT_EQ(created.tempo, c.tempo);

    const ResultRow stored = row(QStringLiteral("songs"), created.id);
    const SqlValue& key = stored.at(QStringLiteral("song_key"));
    EXPECT_EQ(key.isNull() ? std::nullopt : std::optional<QString>(key.toText()), c.key);
    const SqlValue& tempo = stored.at(QStringLiteral("tempo"));
    EXPECT_EQ(tempo.isNull() ? std::nullopt : std::optional<qint64>(tempo.toInt()), c.tempo);
    const SqlValue& capo = stored.at(QStringLiteral("capo"));
    EXPECT_EQ(capo.isNull() ? std::nullopt : std::optional<qint64>(capo.toInt()), c.capo);
  }
}

// Pins down the whole new row: creation, update and chart times all equal now(), one user and one
// device fill both the created and the updated columns, and the row is pending and never synced.
TEST_F(SongCreateTest, TheNewRowIsStampedNowPendingAndKeepsItsDefaults) {
  // The label is not passed to the repository but taken from the shared LocalIdentity, so it must
  // be set before create() runs. Its 70 characters are cut to 64 in both device columns.
  LocalIdentity::instance().setUpdatedDevice(QString(70, u'd'));
  NewSong given = song();
  // Outer blanks are dropped and the tab becomes a space, giving "My Song".
  given.title = QStringLiteral("  My\tSong ");
  given.tags = {QStringLiteral("rock")};
  given.durationSeconds = 200;
  given.autoscrollSeconds = 180;
  given.spotifyUrl = QStringLiteral("sp");

  const Song created = runTask(songs().create(given));

  const QString device(64, u'd');
  EXPECT_EQ(created.title, QStringLiteral("My Song"));
  EXPECT_EQ(created.createdAt, now());
  EXPECT_EQ(created.updatedAt, now());
  EXPECT_EQ(created.chartUpdatedAt, now());
  EXPECT_EQ(created.createdBy, QStringLiteral("u1"));
  EXPECT_EQ(created.createdDevice, device);
  EXPECT_EQ(created.updatedDevice, device);
  EXPECT_TRUE(created.tagColors.isEmpty());
  EXPECT_FALSE(created.chartIsPdf || created.deleted || created.chartParentHash || created.syncedAt);

  const ResultRow stored = row(QStringLiteral("songs"), created.id);
  const auto at = [&](const char16_t* column) { return stored.at(QStringView(column).toString()); };
  EXPECT_EQ(at(u"title"), SqlValue(u"My Song"));
  EXPECT_EQ(at(u"band_id"), SqlValue(kSyncedBand));
  for (const char16_t* stamped : {u"created_at", u"updated_at", u"chart_updated_at"}) {
    EXPECT_EQ(at(stamped), SqlValue(secs(now()))) << QStringView(stamped).toString().toStdString();
  }
  EXPECT_EQ(at(u"created_by"), SqlValue(u"u1"));
  EXPECT_EQ(at(u"updated_by"), SqlValue(u"u1"));
  EXPECT_EQ(at(u"created_device"), SqlValue(device));
  EXPECT_EQ(at(u"updated_device"), SqlValue(device));
  EXPECT_EQ(at(u"pending_sync"), SqlValue(1));
  EXPECT_EQ(at(u"tags_json"), SqlValue(u"[\"rock\"]"));
  EXPECT_EQ(at(u"duration_seconds"), SqlValue(200));
  EXPECT_EQ(at(u"autoscroll_seconds"), SqlValue(180));
  EXPECT_EQ(at(u"spotify_url"), SqlValue(u"sp"));
  EXPECT_EQ(at(u"tag_colors_json"), SqlValue(u"{}"));
  EXPECT_EQ(at(u"chart_is_pdf"), SqlValue(0));
  EXPECT_EQ(at(u"deleted"), SqlValue(0));
  // These stay NULL rather than empty or 0.
  for (const char16_t* unset : {u"art_rev", u"chart_parent_hash", u"synced_at", u"sync_base_json", u"conflict_of"}) {
    EXPECT_TRUE(at(unset).isNull()) << QStringView(unset).toString().toStdString();
  }
}

// Without a label the device columns are NULL, not empty text.
TEST_F(SongCreateTest, AnEmptyDeviceLabelStampsNoDevice) {
  LocalIdentity::instance().setUpdatedDevice(QString());
  const Song created = runTask(songs().create(song()));
  EXPECT_EQ(created.updatedDevice, std::nullopt);
  EXPECT_TRUE(row(QStringLiteral("songs"), created.id).at(QStringLiteral("created_device")).isNull());
  EXPECT_TRUE(row(QStringLiteral("songs"), created.id).at(QStringLiteral("updated_device")).isNull());
}

// A second song with a used id fails in SQLite and leaves the first title in place, so create
// never overwrites. A chart of 10,001 characters has its own exception type and adds no row
// either.
TEST_F(SongCreateTest, RefusedCreatesWriteNothing) {
  NewSong first = song();
  first.id = QStringLiteral("s1");
  runTask(songs().create(first));

  NewSong again = song();
  again.id = QStringLiteral("s1");
  again.title = QStringLiteral("Other");
  EXPECT_THROW(runTask(songs().create(again)), SqliteError);
  EXPECT_EQ(row(QStringLiteral("songs"), QStringLiteral("s1")).at(QStringLiteral("title")), SqlValue(u"Title"));

  NewSong longChart = song();
  longChart.chordproBody = QString(10'001, u'a');
  EXPECT_THROW(runTask(songs().create(longChart)), SongChartTooLongException);
  EXPECT_EQ(count(QStringLiteral("songs")), 1);
}

// Inside a caller's transaction, a refused create undoes only itself: the outer work goes on and
// the local song is committed with it. A finished create is in turn undone when the caller fails
// later.
TEST_F(SongCreateTest, BoundToATransactionItsTransactionIsASavepointOfIt) {
  seedSongs(kSyncedBand, 4000);
  auto outer = db().transaction([this](Transaction& tx) -> QCoro::Task<> {
    // Binding to tx makes the repository work within the open transaction instead of starting an
    // independent one.
    const DriftSongRepository inside(DatabaseBinding(db(), tx));
    try {
      auto refused = inside.create(song());
      co_await refused;
      ADD_FAILURE() << "a 4,001st song was created";
    } catch (const InputLimitException&) {
    }
    auto local = inside.create(song(kLocalBand));
    co_await local;
  });
  runTask(std::move(outer));
  EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("band_id = 'band-local'")), 1);

  auto undone = db().transaction([this](Transaction& tx) -> QCoro::Task<> {
    const DriftSongRepository inside(DatabaseBinding(db(), tx));
    auto local = inside.create(song(kLocalBand));
    co_await local;
    // Thrown after the create has succeeded, so the count staying at 1 proves that its row went
    // with the outer rollback.
    throw StateError(QStringLiteral("the caller gives up"));
  });
  EXPECT_THROW(runTask(std::move(undone)), StateError);
  EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("band_id = 'band-local'")), 1);
}

}  // namespace
