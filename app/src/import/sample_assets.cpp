/*
 * Turns bundled chart and picture assets into seeded songs and their artwork. File reads run on
 * worker threads through loadAssets(), while the repository calls stay in the awaiting coroutines.
 * backfillArtByTitle() reads the artwork index and the songs first, then loads and attaches one
 * picture at a time. The coroutines keep `repositories` by reference, so it must outlive each
 * task.
 */
#include "import/sample_assets.h"

#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "core/file_system.h"
#include "core/first_value.h"
#include "core/worker_run.h"
#include "repositories/band_repository.h"
#include "repositories/repositories.h"
#include "repositories/song_repository.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <exception>
#include <vector>

namespace qv {

AssetLoader resourceAssetLoader() {
  return [](const QString& path) {
    QFile file(QStringLiteral(":/") + path);
    if (!file.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("Missing asset: ") + path);
    return file.readAll();
  };
}

QCoro::Task<QHash<QString, QByteArray>> loadAssets(AssetLoader loader, QStringList paths) {
  std::vector<QFuture<QByteArray>> reads;
  reads.reserve(paths.size());
  // Each job captures its own copies of the loader and the path, so a worker never reaches into
  // the coroutine's frame.
  for (const QString& path : paths) reads.push_back(runOnWorker([loader, path] { return loader(path); }));
  QHash<QString, QByteArray> loaded;
  std::exception_ptr failure;
  for (qsizetype i = 0; i < paths.size(); ++i) {
    // Every read is awaited even after one has failed, so none is still running when the task
    // ends. With the second and third of three paths failing, the second one's exception is the
    // one kept.
    try {
      const QByteArray bytes = co_await reads[static_cast<std::size_t>(i)];
      loaded.insert(paths[i], bytes);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_return loaded;
}

SongDraft sampleChartDraft(const QByteArray& chart) {
  return buildChartDraft(DetectedFormat::chordPro, QString::fromUtf8(chart));
}

QString sampleChartTitle(const QByteArray& chart) {
  return buildChartDraft(DetectedFormat::ultimateGuitar, QString::fromUtf8(chart)).title;
}

NewSong sampleSong(const SongDraft& draft, const QString& bandId, const QString& userId) {
  return NewSong{.bandId = bandId,
                 .title = draft.title,
                 .artist = draft.artist,
                 .updatedBy = userId,
                 .songKey = draft.key,
                 .tempo = draft.tempo,
                 .tags = QStringList{kSampleTag.toString()},
                 .durationSeconds = draft.durationSeconds,
                 .chordproBody = draft.chordPro};
}

QStringList chartPathsOf(const QList<ChartAsset>& assets) {
  QStringList paths;
  for (const ChartAsset& asset : assets) paths << asset.chart;
  return paths;
}

// "assets/samples/art/greensleeves.png" gives "greensleeves.png"; a path without a slash comes
// back whole.
QString assetFileName(const QString& path) { return path.section(u'/', -1); }

QCoro::Task<QList<Song>> liveSongsOfEveryBand(const Repositories& repositories) {
  // Only the first value of each watch is taken, so the result is a snapshot: a band added while
  // the songs are being read is not in it.
  auto bandsReading = firstValueOf(repositories.bands().watchAll());
  const QList<Band> bands = co_await bandsReading;
  QList<Song> songs;
  for (const Band& band : bands) {
    auto songsReading = firstValueOf(repositories.songs().watchAll(band.id));
    const QList<Song> ofBand = co_await songsReading;
    songs += ofBand;
  }
  co_return songs;
}

QCoro::Task<QHash<QString, SongArtRef>> songArtIndex(const Repositories& repositories) {
  auto reading = firstValueOf(repositories.songArt().watchAll());
  QHash<QString, SongArtRef> index = co_await reading;
  co_return index;
}

QCoro::Task<int> backfillArtByTitle(const Repositories& repositories, QHash<QString, QString> artByTitle,
                                    AssetLoader assets, ArtBackfillRule rule) {
  auto indexing = songArtIndex(repositories);
  // Keyed by song id and not refreshed in the loop, so the rule judges each song by the artwork it
  // had at the start.
  const QHash<QString, SongArtRef> artwork = co_await indexing;
  auto songsReading = liveSongsOfEveryBand(repositories);
  const QList<Song> songs = co_await songsReading;
  int given = 0;
  for (const Song& song : songs) {
    const auto art = artByTitle.constFind(song.title);
    if (art == artByTitle.constEnd()) continue;
    const auto current = artwork.constFind(song.id);
    const std::optional<SongArtRef> currentArt =
        current == artwork.constEnd() ? std::nullopt : std::optional<SongArtRef>(*current);
    if (!rule(song, *art, currentArt)) continue;
    // Awaited before the next song, so a failure stops the loop here and later songs are not
    // tried. Songs sharing a title each load the picture again.
    auto attaching = loadAndAttachSampleArt(repositories, song.id, *art, assets);
    co_await attaching;
    ++given;
  }
  co_return given;
}

QCoro::Task<> attachSampleArt(const Repositories& repositories, QString songId, QString artPath, QByteArray picture) {
  auto attaching = repositories.songArtStore().attach(std::move(picture), assetFileName(artPath), std::move(songId));
  co_await attaching;
}

QCoro::Task<> loadAndAttachSampleArt(const Repositories& repositories, QString songId, QString artPath,
                                     AssetLoader assets) {
  // artPath is copied, not moved, because it is needed again as the key of the result and as the
  // source of the file name. The lookup below finds its entry, since a failed read throws at the
  // await.
  auto loading = loadAssets(std::move(assets), QStringList{artPath});
  const QHash<QString, QByteArray> picture = co_await loading;
  auto attaching = attachSampleArt(repositories, std::move(songId), artPath, picture.value(artPath));
  co_await attaching;
}

}  // namespace qv
