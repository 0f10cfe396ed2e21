/*
 * Steps a screen through songs, along a setlist when there is a context and otherwise along a
 * library sequence. Setlist moves finish within the call, while a library step is a coroutine that
 * loads the song first. Both end in the host's enterSong. Overlapping library steps are sorted out
 * by a shared serial number and a pending index.
 */
#include "reading/setlist_playthrough.h"

#include "core/background_task.h"

#include <exception>

namespace qv {

SetlistPlaythrough::SetlistPlaythrough(PlaythroughHost& host, QObject* parent) : QObject(parent), host_(host) {}

void SetlistPlaythrough::initPlaythrough(std::optional<SetlistPlayContext> context, const Song& song) {
  playContext_ = std::move(context);
  if (playContext_) {
    host_.enterSong(song, playContext_->current().entry);
  } else {
    host_.enterSong(song, std::nullopt);
  }
}

void SetlistPlaythrough::initLibrarySequence(std::optional<LibrarySongSequence> sequence, LoadLibrarySong loader) {
  librarySequence_ = std::move(sequence);
  loadLibrarySong_ = std::move(loader);
}

const SetlistEntry* SetlistPlaythrough::currentEntry() const {
  return playContext_ ? &playContext_->entries().at(playContext_->index()).entry : nullptr;
}

std::optional<SetlistLiveValues> SetlistPlaythrough::liveValues() const {
  return playContext_ ? playContext_->liveValuesAt(playContext_->index()) : std::nullopt;
}

bool SetlistPlaythrough::hasNext() const {
  if (playContext_) return playContext_->index() < playContext_->entries().size() - 1;
  if (librarySequence_) return librarySequence_->position() < librarySequence_->songIds().size() - 1;
  return false;
}

bool SetlistPlaythrough::hasPrevious() const {
  if (playContext_) return playContext_->index() > 0;
  if (librarySequence_) return librarySequence_->position() > 0;
  return false;
}

void SetlistPlaythrough::goNext() {
  if (playContext_) {
    // The return below is reached at the last entry too, so a setlist never runs on into the
    // library.
    if (hasNext()) goToIndex(playContext_->index() + 1);
    return;
  }
  // No hasNext check here, because hasNext looks at the shown position while runLibraryStep counts
  // from a pending one.
  startLibraryStep(+1);
}

void SetlistPlaythrough::goPrevious() {
  if (playContext_) {
    if (hasPrevious()) goToIndex(playContext_->index() - 1);
    return;
  }
  startLibraryStep(-1);
}

void SetlistPlaythrough::goToIndex(int position) {
  if (!playContext_ || position < 0 || position >= playContext_->entries().size()) return;
  const SetlistPlayContext moved = playContext_->atIndex(position);
  const SetlistPlayEntry playEntry = moved.current();
  // The context is replaced before the host is called, so a host that asks for currentEntry or
  // liveValues inside enterSong gets the new position. The locals keep this move's data even if a
  // callback moves again.
  playContext_ = moved;
  host_.enterSong(playEntry.song, playEntry.entry);
  host_.didChangePlayEntry(playEntry);
  moved.notifyIndexChanged(position);
}

std::optional<QString> SetlistPlaythrough::sequencePositionLabel() const {
  const auto label = [](qsizetype position, qsizetype count) {
    return QStringLiteral("%1 / %2").arg(position + 1).arg(count);
  };
  if (playContext_) return label(playContext_->index(), playContext_->entries().size());
  if (librarySequence_) return label(librarySequence_->position(), librarySequence_->songIds().size());
  return std::nullopt;
}

void SetlistPlaythrough::startLibraryStep(int step) {
  if (!librarySequence_ || !loadLibrarySong_) return;
  runDetached(this, QStringLiteral("A library step"), runLibraryStep(step));
}

QCoro::Task<> SetlistPlaythrough::runLibraryStep(int step) {
  const LibrarySongSequence sequence = *librarySequence_;
  const qsizetype count = sequence.songIds().size();
  // Quick steps add up: with position 4 shown and 5 loading, another +1 aims at 6.
  int target = pendingLibraryIndex_.value_or(sequence.position()) + step;
  // Leaving before the serial changes lets a step that is still loading finish.
  if (target < 0 || target >= count) co_return;
  const int serial = ++libraryStepSerial_;
  // The local copy keeps the loader and its captures alive across the waits below.
  const LoadLibrarySong load = loadLibrarySong_;
  const StillThere guard(this);
  while (target >= 0 && target < count) {
    pendingLibraryIndex_ = target;
    std::optional<Song> song;
    std::exception_ptr failure;
    try {
      auto loading = load(sequence.songIds().at(target));
      song = co_await loading;
    } catch (...) {
      failure = std::current_exception();
    }
    // The guard comes first, since host_ and the serial may be read only while this object exists.
    // An overtaken step leaves the pending index to the newer step and drops its own failure as
    // well.
    if (!guard || !host_.isMounted() || serial != libraryStepSerial_) co_return;
    if (failure) {
      // A failed read shows nothing; the next step starts from what is shown.
      pendingLibraryIndex_.reset();
      std::rethrow_exception(failure);
    }
    if (song) {
      pendingLibraryIndex_.reset();
      librarySequence_ = sequence.atIndex(target);
      host_.enterSong(*song, std::nullopt);
      co_return;
    }
    // The song is gone, so try its neighbour in the same direction, still under the same serial.
    target += step;
  }
  pendingLibraryIndex_.reset();
}

}  // namespace qv
