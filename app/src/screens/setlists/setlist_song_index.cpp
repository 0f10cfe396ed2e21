#include "screens/setlists/setlist_song_index.h"

namespace qv {

SetlistSongIndex setlistSongIndexOf(const QList<SongSummary>& songs) {
  SetlistSongIndex index;
  index.byId.reserve(songs.size());
  for (const SongSummary& song : songs) index.byId.insert(song.id, song);
  index.tags = BandTags::of(songs);
  return index;
}

}  // namespace qv
