#pragma once

#include "art/song_scoped_file_store.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

class DriftSongArtRepository;

// The artwork files of songs: <data directory>/song_art/<song id>.jpg,
// whatever the bytes are. Built over the database's shared artwork
// repository, whose tokens the artwork work checks. UI thread; see
// SongScopedFileStore for the file operations.
class SongArtStore final : public SongScopedFileStore {
 public:
  explicit SongArtStore(std::shared_ptr<DriftSongArtRepository> repository);

  DriftSongArtRepository& repository() const { return *repository_; }

  // The song's artwork file under the data directory once it is known
  // (<data directory>/song_art/<id>.jpg, whether or not it exists), else
  // none; every call while it is unknown starts resolving it, so that a
  // later call answers. An id that is not one file-name component answers
  // none. Never fails: views ask it while painting.
  std::optional<QString> cachedFileFor(const QString& songId) const;
  // Whether cachedFileFor already knows the folder.
  static bool folderKnown();
  // Resolves the folder for cachedFileFor; true once it is known, false when
  // it could not be resolved (a later call tries again). A caller that asks
  // cachedFileFor after this answers with the folder, never waits again.
  static QCoro::Task<bool> knowFolder();

 private:
  std::shared_ptr<DriftSongArtRepository> repository_;
};

}  // namespace qv
