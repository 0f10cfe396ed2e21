#pragma once

#include "art/song_art_service.h"
#include "art/song_art_store.h"
#include "art/song_file_refs.h"
#include "core/stream.h"

#include <QHash>
#include <QString>
#include <memory>

namespace qv {

class DriftSongArtRepository;

// The artwork versions of the whole library from one watch of the live
// artwork rows: each song a view asked for has a notifier, set from every
// value of watchAll (unchanged values stay silent). Once the artwork folder
// is first known, every notifier holding a version notifies once more, so
// that views painted before the folder could be named paint the file.
// Watch failures go to reportWatchStreamError.
//
// UI thread. Lives as long as its scope; dispose() (or destruction) ends the
// watch and drops every listener without notifying.
class WatchedSongArtService final : public SongArtService {
 public:
  explicit WatchedSongArtService(std::shared_ptr<DriftSongArtRepository> repository);
  ~WatchedSongArtService() override;

  // The song's notifier, made on first ask with the last known value (none
  // before the first value arrives, or when the song has no live row).
  SongArtVersionNotifier& versionFor(const QString& songId) override;
  SongArtStore& store() override { return store_; }
  void dispose();

 private:
  void apply(const QHash<QString, SongArtRef>& live);

  SongArtStore store_;
  Subscription subscription_;
  QHash<QString, SongArtRef> latest_;
  QHash<QString, SongArtVersionNotifier*> versions_;
  QObject owner_;
  std::shared_ptr<bool> alive_;
};

}  // namespace qv
