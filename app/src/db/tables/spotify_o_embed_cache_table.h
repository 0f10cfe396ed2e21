#pragma once

#include "db/tables/row_support.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// The columns of "spotify_o_embed_cache": the cached results of Spotify oEmbed lookups, by link.
#define QV_SPOTIFY_O_EMBED_CACHE_COLUMNS(X)                           \
  X(url, "url", QString, NoDefault)                                   \
  X(title, "title", std::optional<QString>, NoDefault)                \
  X(thumbnailUrl, "thumbnail_url", std::optional<QString>, NoDefault) \
  X(providerName, "provider_name", std::optional<QString>, NoDefault) \
  X(fetchedAt, "fetched_at", QDateTime, NoDefault)                    \
  X(failedAt, "failed_at", std::optional<QDateTime>, NoDefault)       \
  X(failureAttempts, "failure_attempts", qint64, 0)                   \
  X(retryAt, "retry_at", std::optional<QDateTime>, NoDefault)         \
  X(permanentFailure, "permanent_failure", bool, false)

struct SpotifyOEmbedCacheData;
struct SpotifyOEmbedCacheCompanion;

// The table definition of "spotify_o_embed_cache" (primary key url); see row_support.h.
class SpotifyOEmbedCacheTable final : public TableDefinition {
  QV_TABLE_MEMBERS(SpotifyOEmbedCacheTable, SpotifyOEmbedCacheData, "SpotifyOEmbedCacheData",
                   SpotifyOEmbedCacheCompanion, QV_SPOTIFY_O_EMBED_CACHE_COLUMNS)
};

// A write to "spotify_o_embed_cache": one slot per column, absent unless given.
struct SpotifyOEmbedCacheCompanion {
  QV_COMPANION_MEMBERS(SpotifyOEmbedCacheCompanion, SpotifyOEmbedCacheTable, QV_SPOTIFY_O_EMBED_CACHE_COLUMNS)

  // The change set of an insert: the columns an insert must give, every
  // other slot absent (assign one to give it).
  static SpotifyOEmbedCacheCompanion insert(QString url, QDateTime fetchedAt);
};

// One cached lookup result. Made only by reading a result row.
struct SpotifyOEmbedCacheData {
  QV_ROW_MEMBERS(SpotifyOEmbedCacheData, SpotifyOEmbedCacheTable, QV_SPOTIFY_O_EMBED_CACHE_COLUMNS)
};

}  // namespace qv
