/*
 * Defines the oEmbed cache table keyed by url; an insert gives just link and fetch time, leaving
 * title and failure columns absent.
 */
#include "db/tables/spotify_o_embed_cache_table.h"

namespace qv {

QV_TABLE_DEFINITIONS(SpotifyOEmbedCacheTable, "spotify_o_embed_cache", "url", QV_SPOTIFY_O_EMBED_CACHE_COLUMNS)

SpotifyOEmbedCacheCompanion SpotifyOEmbedCacheCompanion::insert(QString url, QDateTime fetchedAt) {
  SpotifyOEmbedCacheCompanion out;
  out.url = std::move(url);
  out.fetchedAt = std::move(fetchedAt);
  return out;
}

}  // namespace qv
