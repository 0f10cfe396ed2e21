#pragma once

#include "reading/library_song_sequence.h"
#include "reading/play_context.h"
#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

// What a reading screen answers for its play-through.
class PlaythroughHost {
 public:
  virtual ~PlaythroughHost() = default;
  // Show `song` with the overrides of `entry` (none: no setlist entry).
  virtual void enterSong(const Song& song, const std::optional<SetlistEntry>& entry) = 0;
  // After a setlist move, reset what belonged to the previous entry
  // (players, autoscroll, highlights); never called for library steps.
  virtual void didChangePlayEntry(const SetlistPlayEntry& playEntry) = 0;
  // False once the screen is closing; a library step then applies nothing.
  virtual bool isMounted() const = 0;
};

// How a reading screen steps through songs: through the setlist it was
// opened with, or (chart view only) through the library in its current
// order. The screen owns it and decides how a song is shown.
//
// States: a setlist play-through (context set once by initPlaythrough,
// then replaced by an atIndex copy on every move, never cleared), a
// library play-through (no context; sequence and loader set once by
// initLibrarySequence, the sequence replaced by each completed step), or
// neither. A library step is idle (pendingLibraryIndex none) or loading
// the song at pendingLibraryIndex; a newer step supersedes a loading one,
// which then drops its result; a song that is gone is skipped in the same
// direction; a step that runs out of the sequence changes nothing.
//
// UI thread. Only library steps wait; after each wait they stop when this
// object or its screen is gone.
class SetlistPlaythrough : public QObject {
  Q_OBJECT

 public:
  // Reads the song of a library step; none when it no longer exists.
  using LoadLibrarySong = std::function<QCoro::Task<std::optional<Song>>(QString songId)>;

  explicit SetlistPlaythrough(PlaythroughHost& host, QObject* parent = nullptr);

  // Stores the context and enters `song` with the context's current entry
  // (none without a context). Called once, before the first frame.
  void initPlaythrough(std::optional<SetlistPlayContext> context, const Song& song);
  // Stores the library order and its loader (chart view only, after
  // initPlaythrough).
  void initLibrarySequence(std::optional<LibrarySongSequence> sequence, LoadLibrarySong loader);

  // With a context, whether a later (earlier) entry exists; else the same
  // for the library sequence; else false.
  bool hasNext() const;
  bool hasPrevious() const;
  // With a context, the next (previous) entry when there is one, else
  // nothing: the library is not consulted while a setlist plays. Without a
  // context, a library step.
  void goNext();
  void goPrevious();
  // Moves the setlist play-through to `position`: enterSong, then
  // didChangePlayEntry, then the context's onIndexChanged. Without a
  // context or outside the entries nothing happens.
  void goToIndex(int position);
  // "3 / 12" at position 2 of 12, of the context, else of the library
  // sequence; none without either.
  std::optional<QString> sequencePositionLabel() const;

  const std::optional<SetlistPlayContext>& playContext() const { return playContext_; }
  // The same as a pointer, null without a context; the entry at its current
  // position and the live values set for that position (none without a
  // context or values).
  const SetlistPlayContext* currentContext() const { return playContext_ ? &*playContext_ : nullptr; }
  const SetlistEntry* currentEntry() const;
  std::optional<SetlistLiveValues> liveValues() const;
  const std::optional<LibrarySongSequence>& librarySequence() const { return librarySequence_; }
  // The library position the running step is loading; none when idle.
  std::optional<int> pendingLibraryIndex() const { return pendingLibraryIndex_; }

 private:
  void startLibraryStep(int step);
  QCoro::Task<> runLibraryStep(int step);

  PlaythroughHost& host_;
  std::optional<SetlistPlayContext> playContext_;
  std::optional<LibrarySongSequence> librarySequence_;
  LoadLibrarySong loadLibrarySong_;
  int libraryStepSerial_ = 0;
  std::optional<int> pendingLibraryIndex_;
};

}  // namespace qv
