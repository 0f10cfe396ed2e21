#include "art/song_art_store.h"

#include "art/song_art_repository.h"

namespace qv {

SongArtStore::SongArtStore(std::shared_ptr<DriftSongArtRepository> repository)
    : SongScopedFileStore(QStringLiteral("song_art"), QStringLiteral("jpg")), repository_(std::move(repository)) {}

}  // namespace qv
