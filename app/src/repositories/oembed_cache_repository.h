#pragma once

#include "db/tables/spotify_o_embed_cache_table.h"
#include "repositories/database_binding.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// What a Spotify oEmbed lookup found for a link.
struct SpotifyOEmbedMetadata {
  // The link looked up; the cache key.
  QString url{};
  std::optional<QString> title{};
  std::optional<QString> thumbnailUrl{};
  std::optional<QString> providerName{};

  friend bool operator==(const SpotifyOEmbedMetadata&, const SpotifyOEmbedMetadata&) = default;
};

// The one mapping each way between a link's metadata and its row. To the
// row: fetched at `fetchedAt`, without a trace of failures (a failure adds
// its own). Any thread.
SpotifyOEmbedMetadata oEmbedMetadataFromRow(const SpotifyOEmbedCacheData& row);
SpotifyOEmbedCacheData oEmbedCacheRow(const SpotifyOEmbedMetadata& metadata, const QDateTime& fetchedAt);

// The cached state of one link: the metadata found, or the trace of its
// failed lookups.
struct OEmbedCacheEntry {
  // Absent once failures have left nothing usable (see getEntry).
  std::optional<SpotifyOEmbedMetadata> metadata{};
  qint64 failureAttempts = 0;
  // Earliest time of the next lookup after a failure.
  std::optional<QDateTime> retryAt{};
  // The link is not to be looked up again.
  bool permanentFailure = false;

  // Whether a new lookup is allowed at `now`: never with metadata or after a
  // permanent failure; otherwise without a retry time, or from it on.
  bool canRetryAt(const QDateTime& now) const;
};

// The persistent cache of Spotify oEmbed lookups ("spotify_o_embed_cache",
// one row per link). It stores and returns the state its one user (the
// link-metadata service) decides; rows are never deleted. Every write is one
// insert-or-update on the link. UI thread; holds only its binding, and
// operations keep nothing of it once they suspend. Database errors reach the
// caller unchanged.
class OEmbedCacheRepository {
 public:
  virtual ~OEmbedCacheRepository() = default;

  // Absent when the link has no row. The entry carries metadata when the
  // row never failed since its last success, or when its failures are not
  // permanent and it still has a title or a thumbnail.
  virtual QCoro::Task<std::optional<OEmbedCacheEntry>> getEntry(QString url) const = 0;

  // A successful lookup: writes every column, fetched now, with every trace
  // of earlier failures cleared.
  virtual QCoro::Task<> put(SpotifyOEmbedMetadata metadata) const = 0;

  // A failed lookup at `failedAt`, `attempts` already counting it. A new
  // link, or a permanent failure, writes the whole row without metadata
  // (fetched at the failure time); a failure that is not permanent on a
  // stored link overwrites only the failure time, the attempts and the retry
  // time, keeping metadata, fetch time and the permanent flag.
  virtual QCoro::Task<> recordFailure(QString url, qint64 attempts, QDateTime failedAt, bool permanent,
                                      std::optional<QDateTime> retryAt = std::nullopt) const = 0;
};

// The library database's OEmbedCacheRepository.
class DriftOEmbedCacheRepository final : public OEmbedCacheRepository {
 public:
  explicit DriftOEmbedCacheRepository(DatabaseBinding binding) : binding_(std::move(binding)) {}

  QCoro::Task<std::optional<OEmbedCacheEntry>> getEntry(QString url) const override;
  QCoro::Task<> put(SpotifyOEmbedMetadata metadata) const override;
  QCoro::Task<> recordFailure(QString url, qint64 attempts, QDateTime failedAt, bool permanent,
                              std::optional<QDateTime> retryAt = std::nullopt) const override;

 private:
  DatabaseBinding binding_;
};

}  // namespace qv
