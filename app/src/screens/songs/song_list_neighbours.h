#pragma once

// The Songs tab's ways into screens and services that later work provides:
// each is empty until it exists, and a command or menu entry whose
// neighbour is empty counts as disabled (no menu row, inert key, listed as
// disabled in the help, no hint in an empty state).

#include "reading/library_song_sequence.h"
#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class Repositories;

// What the chart view of a song opened from the list is built with.
struct ChartViewInputs {
  std::shared_ptr<const Repositories> repositories;
  Song song;
  // None without the cloud.
  std::function<std::shared_ptr<class RemoteMemberStore>()> memberStoreFactory;
  // The list's order and the song's place in it; none for a song opened on
  // its own.
  std::optional<LibrarySongSequence> sequence;
  // Told the id of a song deleted from the chart view.
  std::function<void(const QString& songId)> onSongDeleted;
};

// Builds the chart view; the caller pushes it.
using ChartViewOpener = std::function<QWidget*(ChartViewInputs)>;

// One export of songs to a folder.
struct SongExportRequest {
  std::shared_ptr<const Repositories> repositories;
  QString bandName;
  QString dialogTitle;
  // Reads the songs once the folder is chosen.
  std::function<QCoro::Task<QList<Song>>()> songs;
  // The menu row that started it, none from a key.
  std::optional<QRect> anchor;
};

struct SongListNeighbours {
  ChartViewOpener openChartView;
  // The song editor for a new song; `onCreated` is told its id.
  std::function<QWidget*(bool openFilePicker, std::function<void(const QString&)> onCreated)> newSongScreen;
  std::function<QCoro::Task<>(QWidget* context, QString bandId, std::shared_ptr<const Repositories> repositories,
                              QList<SongSummary> songs, bool canCreate)>
      addSongsToSetlist;
  // The print entry when empty.
  std::function<QCoro::Task<>(QWidget* context, QStringList songIds, std::shared_ptr<const Repositories> repositories,
                              QString documentName)>
      printCharts;
  std::function<QCoro::Task<>(QWidget* context, SongExportRequest request)> exportSongs;
  std::function<QCoro::Task<>(QWidget* context, QString songId)> showSongInfo;
  // Space and Shift+Space on a highlighted song.
  std::function<void(QWidget* context, SongSummary song, bool secondary)> toggleReference;
  // Space with no song highlighted: pauses or plays whatever player holds
  // something (YouTube first, then Spotify, else the local player).
  std::function<void(QWidget* context)> playPauseLoaded;
  // The "Play YouTube video" entry of a song's menu.
  std::function<void(QWidget* context, QString youtubeUrl)> playYoutubeVideo;
};

}  // namespace qv
