/*
 * Fills a new library with sample and tour songs, and later restores bundled pictures or logos
 * that have gone missing. Seeding loads the assets, turns the chart bytes into drafts, writes the
 * rows in one transaction and returns a closure that attaches the artwork afterwards, so a failed
 * picture cannot undo the rows. The drafts form one list, samples before tour charts, which the
 * row writer cuts by position; both must keep that order. The two backfills stand apart from
 * seeding and find their targets by title or band name.
 */
#include "import/tour_library.h"

#include "band/band_logo_file_store.h"
#include "core/errors.h"
#include "core/first_value.h"
#include "core/log.h"
#include "import/sample_songs.h"
#include "records/setlist.h"
#include "repositories/band_repository.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"

#include <QHash>
#include <memory>
#include <vector>

namespace qv {
namespace {

// One stem gives both paths: "tour_2_hide_chords" becomes
// assets/samples/tour/tour_2_hide_chords.chordpro and
// assets/samples/tour/art/tour_2_hide_chords.png. The title is passed as UTF-16 because it holds
// "·", which is not ASCII.
ChartAsset tour(const char* name, const char16_t* fixedTitle) {
  const QString stem = QString::fromLatin1(name);
  return ChartAsset{QStringLiteral("assets/samples/tour/") + stem + QStringLiteral(".chordpro"),
                    QStringLiteral("assets/samples/tour/art/") + stem + QStringLiteral(".png"),
                    QString::fromUtf16(fixedTitle)};
}

// The tour feature charts come first in the table, the lessons after.
constexpr qsizetype kTourFeatureCount = 8;

// A seeded song and the picture the artwork step gives it.
struct SeededSong {
  QString songId;
  QString artPath;
};

// What the artwork step needs once the transaction is over: the ids the logos are stored under,
// and the songs of both bands in one list.
struct SeededRows {
  Band sampleBand;
  Band tourBand;
  QList<SeededSong> songs;
};

QCoro::Task<Band> createLocalBand(const Repositories& bound, QStringView name, QString userId) {
  auto creating = bound.bands().create(
      NewBand{.bandCode = QString::fromUtf16(kLocalOnlyBandCode), .name = name.toString(), .updatedBy = userId});
  Band band = co_await creating;
  co_return band;
}

// Creates the drafts' songs in the band, then the setlist of them in
// chart order.
QCoro::Task<> createSongsAndSetlist(const Repositories& bound, const Band& band, QList<ChartAsset> assets,
                                    QList<SongDraft> drafts, QStringView setlistName, QString userId,
                                    QList<SeededSong>* seeded) {
  QList<SetlistEntry> entries;
  // Index i pairs a draft with the chart it was read from, so `assets` must run parallel to
  // `drafts` and be no shorter. The same index becomes the setlist order, which therefore starts
  // at 0 in each setlist.
  for (qsizetype i = 0; i < drafts.size(); ++i) {
    auto creating = bound.songs().create(sampleSong(drafts[i], band.id, userId));
    const Song song = co_await creating;
    entries << SetlistEntry{.songId = song.id, .order = i};
    // Appends to the caller's list, which has to stay alive until this task ends.
    seeded->append(SeededSong{song.id, assets[i].art});
  }
  auto listing = bound.setlists().create(
      NewSetlist{.bandId = band.id, .entries = entries, .name = setlistName.toString(), .updatedBy = userId});
  co_await listing;
}

QCoro::Task<SeededRows> writeFirstRunRows(const Repositories& bound, QList<SongDraft> drafts, QString userId) {
  SeededRows rows;
  auto owning = createLocalBand(bound, kOwnBandName, userId);
  // The user's own band starts empty, with neither songs nor a logo, so the result is not kept.
  co_await owning;
  auto touring = createLocalBand(bound, kTourBandName, userId);
  rows.tourBand = co_await touring;
  auto sampling = createLocalBand(bound, kSampleBandName, userId);
  rows.sampleBand = co_await sampling;
  const QList<ChartAsset>& samples = sampleChartAssets();
  const QList<ChartAsset>& tours = tourChartAssets();
  const qsizetype sampleCount = samples.size();
  // With six samples and fourteen tour charts, drafts 0 to 5 go here, 6 to 13 to the features and
  // 14 to 19 to the lessons. Each step is awaited before the next starts, so rows.songs grows in
  // that order.
  auto seedingSamples = createSongsAndSetlist(bound, rows.sampleBand, samples, drafts.mid(0, sampleCount),
                                              kSampleSetlistName, userId, &rows.songs);
  co_await seedingSamples;
  auto seedingFeatures =
      createSongsAndSetlist(bound, rows.tourBand, tours.mid(0, kTourFeatureCount),
                            drafts.mid(sampleCount, kTourFeatureCount), kTourFeaturesSetlistName, userId, &rows.songs);
  co_await seedingFeatures;
  auto seedingLessons =
      createSongsAndSetlist(bound, rows.tourBand, tours.mid(kTourFeatureCount),
                            drafts.mid(sampleCount + kTourFeatureCount), kChordProTourSetlistName, userId, &rows.songs);
  co_await seedingLessons;
  co_return rows;
}

// One attachment of the artwork step: a failure is logged and left alone.
QCoro::Task<> attachQuietly(const Repositories& repositories, SeededSong song, QByteArray picture) {
  // Caught here so that the task itself ends normally; otherwise one bad picture would end the
  // loop that awaits all the steps.
  try {
    auto attaching = attachSampleArt(repositories, song.songId, song.artPath, std::move(picture));
    co_await attaching;
  } catch (...) {
    debugLog(QStringLiteral("Sample artwork of song ") + song.songId + QStringLiteral(" skipped: ") +
             describeException(std::current_exception()));
  }
}

QCoro::Task<> writeLogoQuietly(const Repositories& repositories, QString bandId, QByteArray png) {
  try {
    // The file comes first and the revision second: if writing fails, the band row never claims a
    // logo that is not on disk.
    auto writing = bandLogoFileStore().writeLocalLogo(bandId, 1, std::move(png));
    co_await writing;
    auto marking = repositories.bands().setLocalLogoRev(bandId, 1);
    co_await marking;
  } catch (...) {
    debugLog(QStringLiteral("Bundled logo of band ") + bandId + QStringLiteral(" skipped: ") +
             describeException(std::current_exception()));
  }
}

QCoro::Task<> attachFirstRunArt(const Repositories* repositories, SeededRows rows,
                                std::shared_ptr<const QHash<QString, QByteArray>> loaded) {
  // A QCoro task starts running when it is called, so the steps overlap from here on and the last
  // loop only waits for them.
  std::vector<QCoro::Task<>> steps;
  for (const SeededSong& song : rows.songs) {
    if (loaded->contains(song.artPath))
      steps.push_back(attachQuietly(*repositories, song, loaded->value(song.artPath)));
  }
  steps.push_back(writeLogoQuietly(*repositories, rows.sampleBand.id, loaded->value(kSampleBandLogo.toString())));
  steps.push_back(writeLogoQuietly(*repositories, rows.tourBand.id, loaded->value(kTourBandLogo.toString())));
  for (QCoro::Task<>& step : steps) co_await std::move(step);
}

QStringList firstRunAssetPaths() {
  QStringList paths;
  const QList<ChartAsset> charts = sampleChartAssets() + tourChartAssets();
  for (const ChartAsset& asset : charts) paths << asset.chart;
  for (const ChartAsset& asset : charts) paths << asset.art;
  paths << kSampleBandLogo.toString() << kTourBandLogo.toString();
  return paths;
}

}  // namespace

const QList<ChartAsset>& tourChartAssets() {
  // Position decides the setlist: the first kTourFeatureCount entries are features and the rest
  // lessons, so adding or removing a feature means changing that constant too.
  static const QList<ChartAsset> assets{
      tour("tour_1_autoscroll", u"Tour 1 · Auto-scroll"),
      tour("tour_2_hide_chords", u"Tour 2 · Hide Chords"),
      tour("tour_3_performance_mode", u"Tour 3 · Performance Mode"),
      tour("tour_4_font_sizing", u"Tour 4 · Font Sizing"),
      tour("tour_5_chord_diagrams", u"Tour 5 · Chord Diagrams"),
      tour("tour_6_transpose_and_capo", u"Tour 6 · Transpose & Capo"),
      tour("tour_7_youtube_video", u"Tour 7 · YouTube Video"),
      tour("tour_8_spotify_and_audio", u"Tour 8 · Spotify & Audio"),
      tour("chordpro_1_chords_and_lyrics", u"ChordPro 1 · Chords & Lyrics"),
      tour("chordpro_2_sections", u"ChordPro 2 · Sections"),
      tour("chordpro_3_comments", u"ChordPro 3 · Comments"),
      tour("chordpro_4_tab_blocks", u"ChordPro 4 · Tab Blocks"),
      tour("chordpro_5_song_details", u"ChordPro 5 · Song Details"),
      tour("chordpro_6_chord_names", u"ChordPro 6 · Chord Names"),
  };
  return assets;
}

QCoro::Task<FirstRunBands> seedFirstRunBands(const Repositories& repositories, QString userId, AssetLoader assets) {
  auto loading = loadAssets(std::move(assets), firstRunAssetPaths());
  QHash<QString, QByteArray> loadedAssets = co_await loading;
  // Shared because the artwork closure still needs the picture bytes after this task has ended.
  const auto loaded = std::make_shared<const QHash<QString, QByteArray>>(std::move(loadedAssets));
  QList<SongDraft> drafts;
  // Drafts are made before the transaction opens, so an exception here leaves the database
  // untouched. The order has to match the slices in writeFirstRunRows.
  for (const ChartAsset& asset : sampleChartAssets() + tourChartAssets())
    drafts << sampleChartDraft(loaded->value(asset.chart));
  // The rows go through `bound`, not the outer repositories, which is what puts them inside the
  // transaction.
  auto writing = repositories.runInTransaction(
      [drafts, userId](const Repositories& bound) { return writeFirstRunRows(bound, drafts, userId); });
  const SeededRows rows = co_await writing;
  FirstRunBands bands;
  bands.sampleBand = rows.sampleBand;
  // Tour songs are left out, since they go to another band.
  bands.songCount = static_cast<int>(sampleChartAssets().size());
  // The closure holds copies of the rows and a share of the bytes, but only a pointer to the
  // repositories.
  bands.attachArt = [repositories = &repositories, rows, loaded] {
    return attachFirstRunArt(repositories, rows, loaded);
  };
  co_return bands;
}

QCoro::Task<int> backfillFirstRunTourArt(const Repositories& repositories, AssetLoader assets) {
  auto loading = loadAssets(assets, chartPathsOf(tourChartAssets()));
  const QHash<QString, QByteArray> charts = co_await loading;
  QHash<QString, QString> artByTitle;
  for (const ChartAsset& asset : tourChartAssets()) {
    const QString title = sampleChartTitle(charts.value(asset.chart));
    // A chart is entered under the title read from its text and under its fixed title, both
    // leading to the same picture. An empty title is skipped, or untitled songs would match it.
    if (!title.isEmpty()) artByTitle.insert(title, asset.art);
    artByTitle.insert(asset.fixedTitle, asset.art);
  }
  if (artByTitle.isEmpty()) co_return 0;
  // A picture recorded under another file name is one the user chose.
  auto giving =
      backfillArtByTitle(repositories, artByTitle, assets,
                         [](const Song& song, const QString& artPath, const std::optional<SongArtRef>& current) {
                           // A title alone could also belong to a song the user wrote, so artist
                           // and tag must agree as well.
                           return song.artist == u"Quorvella" && song.tags.contains(kSampleTag) &&
                                  (!current || current->fileName == assetFileName(artPath));
                         });
  co_return co_await giving;
}

QCoro::Task<int> backfillBundledBandLogos(const Repositories& repositories, AssetLoader assets) {
  const QHash<QString, QString> logoByName{{kSampleBandName.toString(), kSampleBandLogo.toString()},
                                           {kTourBandName.toString(), kTourBandLogo.toString()}};
  auto bandsReading = firstValueOf(repositories.bands().watchAll());
  // Takes one snapshot of the bands; later changes to them are not followed.
  const QList<Band> bands = co_await bandsReading;
  int written = 0;
  for (const Band& band : bands) {
    const auto logo = logoByName.constFind(band.name);
    // Revision 1 is the one seeding records for a bundled logo, so a band at any other revision is
    // passed over.
    if (logo == logoByName.constEnd() || band.localLogoRev != 1) continue;
    auto looking = bandLogoFileStore().localLogoFile(band.id, 1);
    const std::optional<QString> file = co_await looking;
    if (file) continue;
    // Loaded only once a file is known to be missing, so a run with nothing to restore reads no
    // assets. `assets` is not moved, as a later band may need it again.
    auto loading = loadAssets(assets, QStringList{*logo});
    const QHash<QString, QByteArray> png = co_await loading;
    auto writing = bandLogoFileStore().writeLocalLogo(band.id, 1, png.value(*logo));
    co_await writing;
    // Counted after the write; if a later band throws, the logos already written stay.
    ++written;
  }
  co_return written;
}

}  // namespace qv
