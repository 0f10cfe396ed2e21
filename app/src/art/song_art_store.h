#pragma once

#include "art/song_scoped_file_store.h"

#include <memory>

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

 private:
  std::shared_ptr<DriftSongArtRepository> repository_;
};

}  // namespace qv
