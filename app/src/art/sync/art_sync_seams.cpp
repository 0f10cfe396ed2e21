#include "art/sync/revisioned_blob_transport.h"
#include "art/sync/song_art_sync.h"

namespace qv {

RevisionedBlobTransport::~RevisionedBlobTransport() = default;
SongArtSync::~SongArtSync() = default;

}  // namespace qv
