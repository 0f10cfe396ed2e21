#pragma once

// The Songs tab's ways into screens and services that later work provides:
// each is empty until it exists, and a command or menu entry whose
// neighbour is empty counts as disabled (no menu row, inert key, listed as
// disabled in the help, no hint in an empty state). The screen fills the
// editor, the print entry, the export, the song info and the players
// itself where these are empty; tests give recording fakes.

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
  std::function<void(QWidget* context, SongSummary song)> playYoutubeVideo;
};

}  // namespace qv
