/*
 * Trims just to test for blankness; " G " comes back with its spaces.
 */
#include "reading/effective_song_key.h"

namespace qv {

std::optional<QString> effectiveSongKey(const SongSummary& summary) {
  if (!summary.songKey || summary.songKey->trimmed().isEmpty()) return std::nullopt;
  return summary.songKey;
}

}  // namespace qv
