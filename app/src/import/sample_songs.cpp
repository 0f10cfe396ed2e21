/*
 * Re-adds the sample songs a band lacks and gives pictures to sample songs without one. Both tasks
 * load all charts first and match songs by the title read from the chart, not by the asset's name.
 * They read that title differently: ensureSongsFromChartAssets() as ChordPro,
 * backfillSampleSongArt() as chord-over-lyrics.
 */
#include "import/sample_songs.h"

#include "core/first_value.h"
#include "repositories/repositories.h"
#include "repositories/song_repository.h"

#include <QHash>

namespace qv {
namespace {

// The chart and its picture must share a stem: "greensleeves" gives greensleeves.chordpro and
// art/greensleeves.png.
ChartAsset sample(const char* name) {
  const QString stem = QString::fromLatin1(name);
  return ChartAsset{QStringLiteral("assets/samples/") + stem + QStringLiteral(".chordpro"),
                    QStringLiteral("assets/samples/art/") + stem + QStringLiteral(".png")};
}

// A song of the band found by its title.
struct TitledSong {
  QString id;
  bool deleted = false;
};

}  // namespace

const QList<ChartAsset>& sampleChartAssets() {
  static const QList<ChartAsset> assets{
      sample("amazing_grace"),
      sample("greensleeves"),
      sample("home_on_the_range"),
      sample("oh_my_darling_clementine"),
      sample("when_the_saints_go_marching_in"),
      sample("wildwood_flower"),
  };
  return assets;
}

QCoro::Task<SampleSongsResult> ensureSongsFromChartAssets(QString bandId, const Repositories& repositories,
                                                          QString userId, AssetLoader assets) {
  auto liveReading = firstValueOf(repositories.songs().watchAll(bandId));
  const QList<Song> live = co_await liveReading;
  auto deletedReading = firstValueOf(repositories.songs().watchDeleted(bandId));
  const QList<Song> deleted = co_await deletedReading;
  // Deleted songs after the live ones: restoring beats a second copy.
  QHash<QString, TitledSong> byTitle;
  // insert() replaces an entry with the same title, so the order of these loops decides. Among
  // several deleted songs with one title, the last listed is restored.
  for (const Song& song : live) byTitle.insert(song.title, TitledSong{song.id, false});
  for (const Song& song : deleted) byTitle.insert(song.title, TitledSong{song.id, true});

  // Loaded before the band is changed, so an unreadable chart fails the task with nothing created
  // or restored.
  auto loading = loadAssets(assets, chartPathsOf(sampleChartAssets()));
  const QHash<QString, QByteArray> charts = co_await loading;
  SampleSongsResult result;
  for (const ChartAsset& asset : sampleChartAssets()) {
    const SongDraft draft = sampleChartDraft(charts.value(asset.chart));
    const auto found = byTitle.constFind(draft.title);
    if (found == byTitle.constEnd()) {
      auto creating = repositories.songs().create(sampleSong(draft, bandId, userId));
      const Song song = co_await creating;
      // The picture needs the new song's id, so it comes second. If attaching fails the song
      // stays, and a later call finds its title and does not create it again.
      auto attaching = loadAndAttachSampleArt(repositories, song.id, asset.art, assets);
      co_await attaching;
      ++result.added;
    } else if (found->deleted) {
      auto restoring = repositories.songs().restoreMany(QStringList{found->id}, userId);
      co_await restoring;
      ++result.added;
    }
  }
  co_return result;
}

QCoro::Task<int> backfillSampleSongArt(const Repositories& repositories, AssetLoader assets) {
  auto loading = loadAssets(assets, chartPathsOf(sampleChartAssets()));
  const QHash<QString, QByteArray> charts = co_await loading;
  QHash<QString, QString> artByTitle;
  for (const ChartAsset& asset : sampleChartAssets())
    artByTitle.insert(sampleChartTitle(charts.value(asset.chart)), asset.art);
  auto giving = backfillArtByTitle(repositories, artByTitle, assets,
                                   [](const Song& song, const QString&, const std::optional<SongArtRef>& current) {
                                     // The tag keeps a user's own song with the same title from
                                     // getting the picture, and existing artwork is never
                                     // replaced.
                                     return song.tags.contains(kSampleTag) && !current;
                                   });
  co_return co_await giving;
}

}  // namespace qv
