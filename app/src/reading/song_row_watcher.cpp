/*
 * Passes stored rows of the shown song on to the host, or only notes in two flags that something
 * arrived while a hold lasts. Rows come in through the subscription, and again through one fresh
 * read when a hold ends; both ways go through the same checks.
 */
#include "reading/song_row_watcher.h"

#include "core/background_task.h"
#include "db/exit_guard.h"
#include "records/song_fields.h"
#include "repositories/song_repository.h"

#include <exception>

namespace qv {

SongRowWatcher::SongRowWatcher(SongRowWatcherHost& host, QObject* parent) : QObject(parent), host_(host) {}

void SongRowWatcher::watchSongRow(const QString& songId) {
  rowSubscription_.cancel();
  heldRowUpdate_ = false;
  heldPurge_ = false;
  rowSubscription_ = host_.watchedSongs().watchById(songId).listen(
      [this, songId](const std::optional<Song>& row) { handleRowEmission(songId, row); }, reportWatchStreamError);
}

void SongRowWatcher::handleRowEmission(const QString& songId, const std::optional<Song>& row) {
  if (!host_.isMounted()) return;
  if (!row) {
    // An empty emission carries no id, so the id captured at subscription tells whether it still
    // concerns the shown song.
    if (songId != host_.watchedSong().id) return;
    if (songRowUpdatesHeld()) {
      heldPurge_ = true;
    } else {
      host_.handleSongRowPurged();
    }
    return;
  }
  handleSongRowChange(*row);
}

void SongRowWatcher::handleSongRowChange(const Song& row) {
  if (!host_.acceptsSongRow(row)) return;
  if (!host_.isMounted()) return;
  if (row.id != host_.watchedSong().id) return;
  if (!differsFromDisplayed(row)) return;
  if (songRowUpdatesHeld()) {
    heldRowUpdate_ = true;
  } else {
    host_.applySongRowUpdate(row);
  }
}

bool SongRowWatcher::songRowUpdatesHeld() const { return localEditDepth_ > 0 || host_.holdsSongRowUpdates(); }

bool SongRowWatcher::differsFromDisplayed(const Song& row) const {
  return songToFields(row) != songToFields(host_.watchedSong());
}

QCoro::Task<> SongRowWatcher::guardLocalEdit(std::function<QCoro::Task<>()> action) {
  const StillThere guard(this);
  // A depth rather than a flag, as edits may overlap: with two running, the first to end takes it
  // from 2 to 1 and the hold stays.
  ++localEditDepth_;
  std::exception_ptr failure;
  try {
    auto editing = action();
    co_await editing;
  } catch (...) {
    // Kept for later because a catch block cannot co_await, and the hold must be released before
    // the caller sees the failure.
    failure = std::current_exception();
  }
  if (guard) {
    --localEditDepth_;
    if (!songRowUpdatesHeld()) {
      auto releasing = releaseHeldSongRow();
      co_await releasing;
    }
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> SongRowWatcher::releaseHeldSongRow() {
  if (heldPurge_) {
    heldPurge_ = false;
    if (host_.isMounted()) host_.handleSongRowPurged();
    co_return;
  }
  if (!heldRowUpdate_) co_return;
  // Cleared before the wait, so that a hold begun during the read can set it again through
  // handleSongRowChange.
  heldRowUpdate_ = false;
  const StillThere guard(this);
  auto reading = host_.watchedSongs().getById(host_.watchedSong().id);
  const std::optional<Song> row = co_await reading;
  if (!guard || !host_.isMounted() || !row) co_return;
  handleSongRowChange(*row);
}

void SongRowWatcher::disposeSongRowWatch() { rowSubscription_.cancel(); }

}  // namespace qv
