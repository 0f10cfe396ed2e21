#pragma once

#include "art/song_file_refs.h"
#include "import/chart_draft.h"
#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qv {

class Repositories;
struct NewSong;

// Reads one asset of the application bundle by its path
// ("assets/samples/amazing_grace.chordpro") and gives its bytes; a missing
// one throws FileSystemError "Missing asset: " and the path. Called on
// worker threads, several at once.
using AssetLoader = std::function<QByteArray(const QString& path)>;

// The loader over the application's resources (":/" and the path).
AssetLoader resourceAssetLoader();

// One chart asset with its picture and, for the tour, its fixed title.
struct ChartAsset {
  QString chart;
  QString art;
  QString fixedTitle{};
};

// The tag of every song seeded from these assets.
inline constexpr QStringView kSampleTag = u"Sample";

// Loads every listed path at once on workers and gives path -> bytes once
// all have ended; the first failure in list order is rethrown.
QCoro::Task<QHash<QString, QByteArray>> loadAssets(AssetLoader loader, QStringList paths);

// The chart asset's text read as ChordPro.
SongDraft sampleChartDraft(const QByteArray& chart);
// The chart asset's title read as chord-over-lyrics, the way the
// back-fills match songs.
QString sampleChartTitle(const QByteArray& chart);

// The song a draft seeds in `bandId`: its fields and chart, tagged
// "Sample", authored by `userId`, without links.
NewSong sampleSong(const SongDraft& draft, const QString& bandId, const QString& userId);

// The chart paths of the assets, in order.
QStringList chartPathsOf(const QList<ChartAsset>& assets);

// The last segment of an asset path, the file name its artwork records.
QString assetFileName(const QString& path);

// The live songs of every live band, band after band.
QCoro::Task<QList<Song>> liveSongsOfEveryBand(const Repositories& repositories);
// The artwork index: song id -> its live artwork row.
QCoro::Task<QHash<QString, SongArtRef>> songArtIndex(const Repositories& repositories);

// Whether a live song gets the picture its title maps to, given the
// artwork it has.
using ArtBackfillRule =
    std::function<bool(const Song& song, const QString& artPath, const std::optional<SongArtRef>& current)>;
// Reads the artwork index once, then gives every live song of every band
// whose title (exact) maps to a picture and that the rule accepts that
// picture; yields how many got one. Failures reach the caller; pictures
// attached before stay.
QCoro::Task<int> backfillArtByTitle(const Repositories& repositories, QHash<QString, QString> artByTitle,
                                    AssetLoader assets, ArtBackfillRule rule);

// Attaches the picture as the song's artwork under the asset's file name.
QCoro::Task<> attachSampleArt(const Repositories& repositories, QString songId, QString artPath, QByteArray picture);
// Loads the picture, then attaches it.
QCoro::Task<> loadAndAttachSampleArt(const Repositories& repositories, QString songId, QString artPath,
                                     AssetLoader assets);

}  // namespace qv
