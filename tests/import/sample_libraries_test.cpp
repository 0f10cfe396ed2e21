/*
 * Tests the bundled sample and tour charts and the code that puts them into a library: first-run
 * seeding, adding the samples to a band, and the backfills for song pictures and band logos. Each
 * test works on a fresh fixture and reads the outcome back through the repositories, the logo
 * store or plain SQL. Seeding has two steps: the rows are written first, and the attachArt
 * function it returns then stores pictures and logos. Tests that need a broken or altered asset
 * pass a loader over a changed copy of the bundled ones.
 */
#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "band/band_logo_file_store.h"
#include "core/file_system.h"
#include "core/first_value.h"
#include "fakes/library_database_fixture.h"
#include "import/sample_songs.h"
#include "import/tour_library.h"
#include "records/entity_limits.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

const QString kUser = QStringLiteral("user-1");

// The samples come first and the tours after them, 6 and 14 charts.
QList<ChartAsset> allCharts() { return sampleChartAssets() + tourChartAssets(); }

QStringList allAssetPaths() {
  QStringList paths{kSampleBandLogo.toString(), kTourBandLogo.toString()};
  for (const ChartAsset& asset : allCharts()) paths << asset.chart << asset.art;
  return paths;
}

QHash<QString, QByteArray> bundledAssets() {
  QHash<QString, QByteArray> assets;
  const AssetLoader load = resourceAssetLoader();
  for (const QString& path : allAssetPaths()) assets.insert(path, load(path));
  return assets;
}

// A loader over a map, failing as the resource loader does.
AssetLoader loaderOver(QHash<QString, QByteArray> assets) {
  // The map is captured by value, so the loader keeps its own content whatever the test does with
  // its map later.
  return [assets](const QString& path) {
    if (!assets.contains(path)) throw FileSystemError(QStringLiteral("Missing asset: ") + path);
    return assets.value(path);
  };
}

// Tells the format from the bytes alone, as there is no file name to go by. The reader opens the
// buffer itself.
QByteArray formatOf(const QByteArray& bytes) {
  QBuffer in;
  in.setData(bytes);
  return QImageReader(&in).format();
}

class SampleLibrariesTest : public LibraryDatabaseTest {
 protected:
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    // The base class has to be set up first, since the repositories are built over its database.
    repositories = std::make_unique<DriftRepositories>(db());
  }
  void TearDown() override {
    // The repositories go before the database they work on.
    repositories.reset();
    LibraryDatabaseTest::TearDown();
  }

  QList<Band> bands() { return runTask(firstValueOf(repositories->bands().watchAll())); }
  // Gives the first band of that name. A missing one is recorded as a failure and an empty band is
  // returned, so the test runs on and later checks may fail as well.
  Band bandNamed(const QString& name) {
    for (const Band& band : bands()) {
      if (band.name == name) return band;
    }
    ADD_FAILURE() << "no band " << name.toStdString();
    return {};
  }
  QList<Song> songsOf(const QString& bandId) { return runTask(firstValueOf(repositories->songs().watchAll(bandId))); }
  QList<Setlist> setlistsOf(const QString& bandId) {
    return runTask(firstValueOf(repositories->setlists().watchAll(bandId)));
  }
  QHash<QString, SongArtRef> artwork() { return runTask(firstValueOf(repositories->songArt().watchAll())); }
  // Every band gets the same code, so tests tell their bands apart by id or name.
  Band createBand(const QString& name) {
    return runTask(repositories->bands().create(NewBand{.bandCode = u"LOCAL1"_s, .name = name, .updatedBy = kUser}));
  }
  Song createSong(const QString& bandId, const QString& title, const QString& artist, QStringList tags) {
    return runTask(repositories->songs().create(
        NewSong{.bandId = bandId, .title = title, .artist = artist, .updatedBy = kUser, .tags = std::move(tags)}));
  }
  // Attaches a small picture that really decodes. The tests recognise it later by the file name
  // given here.
  void giveArt(const QString& songId, const QString& fileName) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    runTask(repositories->songArtStore().attach(png, fileName, songId));
  }

  std::unique_ptr<DriftRepositories> repositories;
};

TEST_F(SampleLibrariesTest, EveryAssetLoadsAndEveryChartIsAFixedPointOfTheImport) {
  const QHash<QString, QByteArray> assets = bundledAssets();
  // Two logos, and a chart and a picture for each of the 20 songs. The map would be smaller if two
  // entries shared a path.
  EXPECT_EQ(assets.size(), 42);
  for (const ChartAsset& asset : allCharts()) {
    SCOPED_TRACE(asset.chart.toStdString());
    const QString text = QString::fromUtf8(assets.value(asset.chart));
    EXPECT_TRUE(text.startsWith(u"{title: "));
    const SongDraft draft = buildChartDraft(DetectedFormat::chordPro, text);
    // The draft has to equal the file to the last character; otherwise a seeded song would differ
    // from the chart that ships with the program.
    EXPECT_EQ(draft.chordPro, text);
    EXPECT_FALSE(draft.structureChanged);
    EXPECT_EQ(draft.spotifyUrl, std::nullopt);
    EXPECT_EQ(draft.youtubeUrl, std::nullopt);
    EXPECT_EQ(draft.audioUrl, std::nullopt);
    EXPECT_FALSE(draft.title.isEmpty());
    // The title is also read by a separate function, and the two have to agree because songs are
    // matched to their charts by title.
    EXPECT_EQ(sampleChartTitle(assets.value(asset.chart)), draft.title);
    // A chart without a fixed title is a traditional song; the tour charts carry one and name the
    // application as artist.
    EXPECT_EQ(draft.artist, asset.fixedTitle.isEmpty() ? u"Traditional"_s : u"Quorvella"_s);
    // Runs the limits for song fields on each chart, so that a chart too long for them shows up
    // here by name and not as a failed seeding.
    EXPECT_NO_THROW(validateSongFields(draft.title, draft.artist, {QStringLiteral("Sample")}, draft.chordPro));
    EXPECT_FALSE(QImage::fromData(assets.value(asset.art)).isNull());
  }
  for (const QStringView logo : {kSampleBandLogo, kTourBandLogo}) {
    const QByteArray bytes = assets.value(logo.toString());
    EXPECT_EQ(formatOf(bytes), "png");
    EXPECT_EQ(QImage::fromData(bytes).size(), QSize(512, 512));
    EXPECT_LT(bytes.size(), 1024 * 1024);
  }
}

TEST_F(SampleLibrariesTest, SeedingCreatesTheThreeBandsWithTheirSongsAndSetlists) {
  const FirstRunBands seeded = runTask(seedFirstRunBands(*repositories, kUser));

  // Counts the songs of the sample band only; the 14 tour songs are not in it.
  EXPECT_EQ(seeded.songCount, 6);
  EXPECT_EQ(seeded.sampleBand.name, u"Sample Band"_s);
  QStringList names;
  // Plain SQL ordered by rowid gives the order in which the bands were created, whatever order the
  // repository lists them in.
  for (const ResultRow& row : query(u"SELECT name, band_code, updated_by FROM bands ORDER BY rowid"_s)) {
    names << row.at(u"name"_s).toText();
    EXPECT_EQ(row.at(u"band_code"_s).toText(), u"LOCAL1"_s);
    EXPECT_EQ(row.at(u"updated_by"_s).toText(), kUser);
  }
  EXPECT_EQ(names, (QStringList{u"My Band"_s, u"Quorvella Tour"_s, u"Sample Band"_s}));

  struct Expected {
    QString band;
    QString setlist;
    QList<ChartAsset> charts;
  };
  const QList<ChartAsset> tours = tourChartAssets();
  // The 14 tour charts are split by position, the first 8 into one setlist and the other 6 into
  // the next, so the order of tourChartAssets() matters.
  const QList<Expected> expected{{u"Sample Band"_s, u"Sample Songs"_s, sampleChartAssets()},
                                 {u"Quorvella Tour"_s, u"Quorvella Features"_s, tours.mid(0, 8)},
                                 {u"Quorvella Tour"_s, u"ChordPro Tour"_s, tours.mid(8)}};
  const QHash<QString, QByteArray> assets = bundledAssets();
  for (const Expected& list : expected) {
    SCOPED_TRACE(list.setlist.toStdString());
    const Band band = bandNamed(list.band);
    QHash<QString, Song> songs;
    for (const Song& song : songsOf(band.id)) songs.insert(song.id, song);
    std::optional<Setlist> setlist;
    for (const Setlist& candidate : setlistsOf(band.id)) {
      if (candidate.name == list.setlist) setlist = candidate;
    }
    ASSERT_TRUE(setlist);
    // The sizes have to match before the loop, which indexes both lists with the same i.
    ASSERT_EQ(setlist->entries.size(), list.charts.size());
    for (qsizetype i = 0; i < list.charts.size(); ++i) {
      const SetlistEntry& entry = setlist->entries[i];
      EXPECT_EQ(entry.order, i);
      EXPECT_EQ(entry.keyOverride, std::nullopt);
      EXPECT_EQ(entry.tempoOverride, std::nullopt);
      EXPECT_EQ(entry.capoOverride, std::nullopt);
      const Song song = songs.value(entry.songId);
      // The expected values are worked out from the chart itself, so an edited chart needs no
      // change here.
      const SongDraft draft = sampleChartDraft(assets.value(list.charts[i].chart));
      EXPECT_EQ(song.title, draft.title);
      EXPECT_EQ(song.artist, draft.artist);
      EXPECT_EQ(song.durationSeconds, draft.durationSeconds);
      EXPECT_EQ(song.chordproBody, draft.chordPro);
      EXPECT_EQ(song.songKey, draft.key);
      EXPECT_EQ(song.tempo, draft.tempo);
      EXPECT_EQ(song.updatedBy, kUser);
      EXPECT_EQ(song.tags, QStringList{u"Sample"_s});
      EXPECT_EQ(song.spotifyUrl, std::nullopt);
      EXPECT_EQ(song.youtubeUrl, std::nullopt);
      EXPECT_EQ(song.audioUrl, std::nullopt);
    }
  }
  EXPECT_EQ(songsOf(bandNamed(u"Sample Band"_s).id).size(), 6);
  EXPECT_EQ(songsOf(bandNamed(u"Quorvella Tour"_s).id).size(), 14);
  const Band own = bandNamed(u"My Band"_s);
  EXPECT_TRUE(songsOf(own.id).isEmpty());
  EXPECT_TRUE(setlistsOf(own.id).isEmpty());
  // Revision 0 means that no local logo has been stored.
  EXPECT_EQ(own.localLogoRev, 0);
  EXPECT_TRUE(artwork().isEmpty()) << "artwork waits for the artwork step";
}

TEST_F(SampleLibrariesTest, TheArtworkStepStoresEveryPictureAsJpegAndBothLogos) {
  const FirstRunBands seeded = runTask(seedFirstRunBands(*repositories, kUser));
  // Pictures and logos are stored only when this second step runs.
  runTask(seeded.attachArt());

  const QHash<QString, SongArtRef> art = artwork();
  EXPECT_EQ(art.size(), 20);
  QStringList fileNames;
  for (auto it = art.cbegin(); it != art.cend(); ++it) {
    fileNames << it->fileName;
    // The assets are .png files and keep that name in the record, but the stored bytes are JPEG.
    EXPECT_EQ(formatOf(*runTask(repositories->songArtStore().bytesFor(it.key()))), "jpeg");
  }
  EXPECT_TRUE(fileNames.contains(u"amazing_grace.png"_s));
  EXPECT_TRUE(fileNames.contains(u"chordpro_6_chord_names.png"_s));
  // Each song has the picture of its own chart.
  const QHash<QString, QByteArray> assets = bundledAssets();
  // Titles serve as keys across both bands, so two songs with the same title would hide one
  // another here.
  QHash<QString, QString> idByTitle;
  for (const QString& name : {u"Sample Band"_s, u"Quorvella Tour"_s}) {
    for (const Song& song : songsOf(bandNamed(name).id)) idByTitle.insert(song.title, song.id);
  }
  for (const ChartAsset& asset : sampleChartAssets() + tourChartAssets()) {
    // A tour song is found by its fixed title and a sample by the title in its chart.
    const QString title =
        asset.fixedTitle.isEmpty() ? sampleChartDraft(assets.value(asset.chart)).title : asset.fixedTitle;
    ASSERT_TRUE(idByTitle.contains(title)) << title.toStdString();
    EXPECT_EQ(art.value(idByTitle.value(title)).fileName, assetFileName(asset.art)) << title.toStdString();
  }
  for (const QString& name : {u"Sample Band"_s, u"Quorvella Tour"_s}) {
    const Band band = bandNamed(name);
    EXPECT_EQ(band.localLogoRev, 1);
    // The revision is part of the file name: revision 1 of a band is stored as its id followed by
    // "-local-1.png".
    const std::optional<QString> logo = runTask(bandLogoFileStore().localLogoFile(band.id, 1));
    ASSERT_TRUE(logo);
    EXPECT_TRUE(logo->endsWith(band.id + u"-local-1.png"_s));
  }
  EXPECT_EQ(bandNamed(u"My Band"_s).localLogoRev, 0);
}

TEST_F(SampleLibrariesTest, OneUndecodablePictureFailsAlone) {
  QHash<QString, QByteArray> assets = bundledAssets();
  // The asset still loads, so the seeding goes through; it fails only when the artwork step tries
  // to decode it. The other 19 pictures and the logo have to be stored all the same.
  assets.insert(sampleChartAssets()[1].art, QByteArray("not a picture"));
  const FirstRunBands seeded = runTask(seedFirstRunBands(*repositories, kUser, loaderOver(assets)));
  runTask(seeded.attachArt());

  EXPECT_EQ(artwork().size(), 19);
  EXPECT_EQ(bandNamed(u"Sample Band"_s).localLogoRev, 1);
}

TEST_F(SampleLibrariesTest, AMissingAssetOrARefusedChartWritesNothing) {
  struct Case {
    const char* name;
    QString missing;
    QString longTitleChart;
  };
  // The two cases fail in different ways, one while loading an asset and one at the limit for
  // titles. The long title is in the last tour chart, so everything before it is in order when it
  // is refused.
  const QList<Case> cases{{"missing picture", tourChartAssets()[3].art, {}},
                          {"title over 120 characters", {}, tourChartAssets()[13].chart}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QHash<QString, QByteArray> assets = bundledAssets();
    if (!c.missing.isEmpty()) assets.remove(c.missing);
    if (!c.longTitleChart.isEmpty())
      assets.insert(c.longTitleChart, "{title: " + QByteArray(121, 'x') + "}\n{artist: Quorvella}\n");
    // Each handler also checks that it belongs to the case: a missing file has to be named in the
    // message, and a limit error is accepted only where a long title was set. Any other exception
    // fails the test.
    try {
      runTask(seedFirstRunBands(*repositories, kUser, loaderOver(assets)));
      ADD_FAILURE() << "the seeding succeeded";
    } catch (const FileSystemError& error) {
      EXPECT_EQ(error.message(), u"Missing asset: "_s + c.missing);
    } catch (const InputLimitException& error) {
      EXPECT_FALSE(c.longTitleChart.isEmpty()) << error.message().toStdString();
    }
    // Even a missing picture, which is not stored until the second step, has to stop the seeding
    // before the first row is written.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM bands"_s), 0);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM songs"_s), 0);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM setlists"_s), 0);
  }
}

TEST_F(SampleLibrariesTest, ReAddingTheSamplesRestoresDeletedOnesAndCreatesMissingOnes) {
  const Band band = createBand(u"Gig Band"_s);
  const QHash<QString, QByteArray> assets = bundledAssets();
  QStringList titles;
  for (const ChartAsset& asset : sampleChartAssets()) titles << sampleChartDraft(assets.value(asset.chart)).title;
  // A lower-cased title is another song; a deleted song wins the title a
  // live one shares.
  createSong(band.id, titles[0].toLower(), {}, {});
  createSong(band.id, titles[1], {}, {});
  const Song trashed = createSong(band.id, titles[1], {}, {});
  runTask(repositories->songs().softDelete(trashed.id, kUser));
  // The remaining four samples exist as live songs, so nothing is left to do for them.
  for (qsizetype i = 2; i < titles.size(); ++i) createSong(band.id, titles[i], {}, {});

  // One of the two is the deleted song brought back, the other the first sample, newly created
  // because its lower-cased namesake does not match.
  EXPECT_EQ(runTask(ensureSongsFromChartAssets(band.id, *repositories, kUser)).added, 2);

  const QList<Song> songs = songsOf(band.id);
  // Six live songs from the start, the restored one and the created one.
  EXPECT_EQ(songs.size(), 8);
  const QHash<QString, SongArtRef> art = artwork();
  EXPECT_EQ(art.size(), 1) << "only the created sample gets a picture";
  for (const Song& song : songs) {
    if (song.title == titles[0]) {
      EXPECT_EQ(song.tags, QStringList{u"Sample"_s});
      EXPECT_EQ(art.value(song.id).fileName, u"amazing_grace.png"_s);
    }
  }
  EXPECT_FALSE(runTask(repositories->songs().getById(trashed.id))->deleted);
  // A second run finds every title in place and adds nothing.
  EXPECT_EQ(runTask(ensureSongsFromChartAssets(band.id, *repositories, kUser)).added, 0);
}

TEST_F(SampleLibrariesTest, TheSampleBackfillNeedsTheTagAndNoArtwork) {
  const Band band = createBand(u"Gig Band"_s);
  const Song tagged = createSong(band.id, u"Amazing Grace"_s, u"Traditional"_s, {u"Sample"_s});
  // The title and artist fit a bundled sample, but without the "Sample" tag the song gets no
  // picture.
  createSong(band.id, u"Greensleeves"_s, u"Traditional"_s, {u"Folk"_s});
  const Song pictured = createSong(band.id, u"Home on the Range"_s, u"Traditional"_s, {u"Sample"_s});
  giveArt(pictured.id, u"mine.png"_s);

  // Only the first song counts: the second lacks the tag and the third already has a picture.
  EXPECT_EQ(runTask(backfillSampleSongArt(*repositories)), 1);

  const QHash<QString, SongArtRef> art = artwork();
  EXPECT_EQ(art.value(tagged.id).fileName, u"amazing_grace.png"_s);
  EXPECT_EQ(art.value(pictured.id).fileName, u"mine.png"_s);
  EXPECT_EQ(art.size(), 2);
}

TEST_F(SampleLibrariesTest, TheTourBackfillKeepsTheUsersPicturesAndMatchesFixedTitles) {
  QHash<QString, QByteArray> assets = bundledAssets();
  const ChartAsset transpose = tourChartAssets()[5];
  // Gives the chart a title that differs from its fixed one, so the two songs below can show that
  // either title finds the picture.
  assets.insert(transpose.chart, "{title: Moving Keys}\n{artist: Quorvella}\n[G]Up a step\n");
  const Band band = createBand(u"Quorvella Tour"_s);
  const QStringList sample{u"Sample"_s};
  const Song fixedTitle = createSong(band.id, transpose.fixedTitle, u"Quorvella"_s, sample);
  const Song chartTitle = createSong(band.id, u"Moving Keys"_s, u"Quorvella"_s, sample);
  const Song reseeded = createSong(band.id, tourChartAssets()[0].fixedTitle, u"Quorvella"_s, sample);
  // This picture has the file name of the bundled one, so it counts as the program's own and is
  // stored again, unlike "mine.png" below.
  giveArt(reseeded.id, u"tour_1_autoscroll.png"_s);
  const Song chosen = createSong(band.id, tourChartAssets()[1].fixedTitle, u"Quorvella"_s, sample);
  giveArt(chosen.id, u"mine.png"_s);
  const Song otherArtist = createSong(band.id, tourChartAssets()[2].fixedTitle, u"Cover Band"_s, sample);
  const Song untagged = createSong(band.id, tourChartAssets()[3].fixedTitle, u"Quorvella"_s, {});

  // The three are the song with the fixed title, the one with the chart's title and the one that
  // already had the bundled picture.
  EXPECT_EQ(runTask(backfillFirstRunTourArt(*repositories, loaderOver(assets))), 3);

  const QHash<QString, SongArtRef> art = artwork();
  EXPECT_EQ(art.value(fixedTitle.id).fileName, u"tour_6_transpose_and_capo.png"_s);
  EXPECT_EQ(art.value(chartTitle.id).fileName, u"tour_6_transpose_and_capo.png"_s);
  EXPECT_EQ(art.value(reseeded.id).fileName, u"tour_1_autoscroll.png"_s);
  EXPECT_EQ(art.value(chosen.id).fileName, u"mine.png"_s);
  EXPECT_FALSE(art.contains(otherArtist.id));
  EXPECT_FALSE(art.contains(untagged.id));
}

TEST_F(SampleLibrariesTest, LogosAreWrittenOnlyForTheExactNamesAtRevisionOneWhenMissing) {
  struct Case {
    QString name;
    qint64 revision;
    bool fileThere;
    bool written;
  };
  // The first two cases get a logo. The others each miss one condition: a file is already there,
  // the name differs in case or has something added, or the revision is 0 or 2.
  const QList<Case> cases{{u"Sample Band"_s, 1, false, true},    {u"Quorvella Tour"_s, 1, false, true},
                          {u"Quorvella Tour"_s, 1, true, false}, {u"Sample band"_s, 1, false, false},
                          {u"Sample Band"_s, 0, false, false},   {u"Sample Band"_s, 2, false, false},
                          {u"Sample Band 2"_s, 1, false, false}};
  QList<Band> bandsMade;
  for (const Case& c : cases) {
    const Band band = createBand(c.name);
    runTask(repositories->bands().setLocalLogoRev(band.id, c.revision));
    if (c.fileThere) runTask(bandLogoFileStore().writeLocalLogo(band.id, 1, QByteArray("user's logo")));
    // Several cases share a name, so the bands are kept by position to be looked up by id
    // afterwards.
    bandsMade << band;
  }

  EXPECT_EQ(runTask(backfillBundledBandLogos(*repositories)), 2);

  for (qsizetype i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name.toStdString() + " " + std::to_string(cases[i].revision));
    const std::optional<QString> file = runTask(bandLogoFileStore().localLogoFile(bandsMade[i].id, 1));
    // A file is expected where one was written now or put there before; in the remaining cases
    // there must be none.
    EXPECT_EQ(file.has_value(), cases[i].written || cases[i].fileThere);
    if (file) {
      QFile logo(*file);
      ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
      // Checks both directions: the user's file keeps its content, and a newly written one is not
      // that content.
      EXPECT_EQ(logo.readAll() == QByteArray("user's logo"), cases[i].fileThere);
    }
    // Writing the missing file must leave the revision as it was.
    EXPECT_EQ(runTask(repositories->bands().getById(bandsMade[i].id))->localLogoRev, cases[i].revision);
  }
}

}  // namespace
