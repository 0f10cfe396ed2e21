#pragma once

#include "core/stream.h"
#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

class SongRepository;

// What a screen that follows the stored row of the song it shows answers.
class SongRowWatcherHost {
 public:
  virtual ~SongRowWatcherHost() = default;
  // The song shown now; its id is the one arriving rows are compared with.
  virtual Song watchedSong() const = 0;
  // The repository to watch and read; lives as long as the screen.
  virtual const SongRepository& watchedSongs() const = 0;
  // Take over a stored row that differs from what is shown.
  virtual void applySongRowUpdate(const Song& song) = 0;
  // The shown song's row no longer exists.
  virtual void handleSongRowPurged() = 0;
  // False once the screen is closing; nothing is applied then.
  virtual bool isMounted() const = 0;

  // Whether the watcher looks at `row` at all; sees every row that reaches
  // handleSongRowChange before anything else (the song editor drops rows
  // while it saves itself). All rows by default.
  virtual bool acceptsSongRow(const Song& row) {
    (void)row;
    return true;
  }
  // A hold of the screen's own beside the guarded edits (the chart view's
  // re-anchor pick); the screen calls releaseHeldSongRow when it ends.
  virtual bool holdsSongRowUpdates() const { return false; }
};

// Follows the stored row of the one song a screen shows: applies a changed
// row while the screen is idle and holds it back while the screen writes
// the song itself, reading the row once more when the hold ends so that
// the screen never shows an intermediate state of its own edit.
//
// States: unwatched, or watching one song id (each watchSongRow moves to
// another and clears the held flags). Independently, free or holding
// (guarded edits running, or the host's own hold): while holding, a
// differing row sets the held update and a vanished row the held purge;
// when the last hold ends, a held purge calls handleSongRowPurged, else a
// held update reads the row again and passes it on as if it had just
// arrived. The held row itself is never applied.
//
// UI thread. The screen owns it; after every wait it stops when it or the
// screen is gone. Rows whose cloud field map (songToFields) equals the
// shown song's are never applied, so an echo of the screen's own save or a
// change of sync bookkeeping alone changes nothing.
class SongRowWatcher : public QObject {
  Q_OBJECT

 public:
  explicit SongRowWatcher(SongRowWatcherHost& host, QObject* parent = nullptr);

  // Moves the watch to `songId`: the previous subscription ends, the held
  // flags are cleared (the edit depth stays), and every emission of the
  // repository's watchById goes to the rules above.
  void watchSongRow(const QString& songId);
  // A row that arrived for the watched song (filtered by the host first).
  void handleSongRowChange(const Song& row);
  // Guarded edits are running or the host holds.
  bool songRowUpdatesHeld() const;
  // Runs `action` under the hold; the last edit to end, failed or not,
  // releases what was held. A failure reaches the caller unchanged.
  QCoro::Task<> guardLocalEdit(std::function<QCoro::Task<>()> action);
  // Applies what was held (see the states above).
  QCoro::Task<> releaseHeldSongRow();
  // Ends the watch; the host calls it when it closes.
  void disposeSongRowWatch();

 private:
  void handleRowEmission(const QString& songId, const std::optional<Song>& row);
  bool differsFromDisplayed(const Song& row) const;

  SongRowWatcherHost& host_;
  Subscription rowSubscription_;
  int localEditDepth_ = 0;
  bool heldRowUpdate_ = false;
  bool heldPurge_ = false;
};

}  // namespace qv
