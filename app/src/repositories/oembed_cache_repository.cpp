/*
 * Stores the outcome of link lookups, one row per link, and turns rows back into cache entries. A
 * success and a permanent failure both replace the row through upsertRow, whereas a passing
 * failure runs its own SQL so that metadata already stored survives. Both kinds of row start from
 * oEmbedCacheRow, and getEntry later decides from the failure columns whether the stored metadata
 * still counts. Whether a new lookup may start is answered by the entry itself, without the
 * database.
 */
#include "repositories/oembed_cache_repository.h"

#include "core/clock.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "db/upsert_sql.h"
#include "repositories/row_reads.h"

#include <QStringList>

namespace qv {
namespace {

// Every column of a row without metadata, as a failure writes it.
SpotifyOEmbedCacheCompanion failureRow(QString url, qint64 attempts, const QDateTime& failedAt, bool permanent,
                                       const std::optional<QDateTime>& retryAt) {
  // Only the link is set, so title, thumbnail and provider are written as null; the failure time
  // doubles as the fetch time.
  SpotifyOEmbedCacheData row = oEmbedCacheRow(SpotifyOEmbedMetadata{.url = std::move(url)}, failedAt);
  row.failedAt = failedAt;
  row.failureAttempts = attempts;
  row.retryAt = retryAt;
  row.permanentFailure = permanent;
  return row.toCompanion();
}

// INSERT of every given column; on a stored link only `updated` change.
QString insertOrUpdateSomeSql(const TableDefinition& table, const ColumnValues& columns, const QStringList& updated) {
  QStringList names, placeholders, assignments;
  // Names and placeholders follow the order of `columns`, and the caller must bind its values in
  // that same order.
  for (const auto& [name, value] : columns) {
    names << quoteIdentifier(name);
    placeholders << QStringLiteral("?");
  }
  for (const QString& name : updated) {
    // In an upsert, "excluded" is the row the INSERT tried to store, so each listed column takes
    // its new value without being bound a second time.
    assignments << quoteIdentifier(name) + QStringLiteral(" = excluded.") + quoteIdentifier(name);
  }
  // The multi-argument arg() fills all places in one pass, so a percent sign inside a name is not
  // taken for a place. The conflict target is the first primary key column alone.
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO UPDATE SET %5")
      .arg(quoteIdentifier(table.sqlName()), names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")),
           quoteIdentifier(table.primaryKey().front().sqlName()), assignments.join(QStringLiteral(", ")));
}

}  // namespace

SpotifyOEmbedMetadata oEmbedMetadataFromRow(const SpotifyOEmbedCacheData& row) {
  return SpotifyOEmbedMetadata{
      .url = row.url, .title = row.title, .thumbnailUrl = row.thumbnailUrl, .providerName = row.providerName};
}

SpotifyOEmbedCacheData oEmbedCacheRow(const SpotifyOEmbedMetadata& metadata, const QDateTime& fetchedAt) {
  // The failure fields are left at their defaults; put relies on this to clear earlier failures.
  SpotifyOEmbedCacheData row;
  row.url = metadata.url;
  row.title = metadata.title;
  row.thumbnailUrl = metadata.thumbnailUrl;
  row.providerName = metadata.providerName;
  row.fetchedAt = fetchedAt;
  return row;
}

bool OEmbedCacheEntry::canRetryAt(const QDateTime& now) const {
  if (metadata || permanentFailure) return false;
  // The retry time itself counts: with retryAt 10:00, a lookup is refused at 09:59 and allowed at
  // 10:00.
  return !retryAt || now >= *retryAt;
}

QCoro::Task<std::optional<OEmbedCacheEntry>> DriftOEmbedCacheRepository::getEntry(QString url) const {
  const SpotifyOEmbedCacheTable& t = libraryTables().spotifyOEmbedCache;
  auto read = selectOne(binding_.executor(), t, t.url.equals(url));
  const std::optional<SpotifyOEmbedCacheData> found = co_await read;
  if (!found) co_return std::nullopt;
  const SpotifyOEmbedCacheData& row = *found;
  OEmbedCacheEntry entry;
  // A row that never failed gives metadata even if all its fields are null, so a lookup that found
  // nothing still counts as a success. After a passing failure a title or thumbnail is needed; a
  // provider name alone is not enough.
  const bool keepsMetadata = !row.failedAt || (!row.permanentFailure && (row.title || row.thumbnailUrl));
  if (keepsMetadata) entry.metadata = oEmbedMetadataFromRow(row);
  // The failure fields are copied in either case, so an entry can carry metadata and a retry time
  // together.
  entry.failureAttempts = row.failureAttempts;
  entry.retryAt = row.retryAt;
  entry.permanentFailure = row.permanentFailure;
  co_return entry;
}

QCoro::Task<> DriftOEmbedCacheRepository::put(SpotifyOEmbedMetadata metadata) const {
  auto write = upsertRow(binding_.executor(), libraryTables().spotifyOEmbedCache,
                         oEmbedCacheRow(metadata, wholeSecondNow()).toCompanion());
  co_await write;
}

QCoro::Task<> DriftOEmbedCacheRepository::recordFailure(QString url, qint64 attempts, QDateTime failedAt,
                                                        bool permanent, std::optional<QDateTime> retryAt) const {
  const SpotifyOEmbedCacheTable& t = libraryTables().spotifyOEmbedCache;
  const SpotifyOEmbedCacheCompanion row = failureRow(std::move(url), attempts, failedAt, permanent, retryAt);
  // The whole row is replaced, which also wipes a title or thumbnail found earlier.
  if (permanent) {
    auto write = upsertRow(binding_.executor(), t, row);
    co_await write;
    co_return;
  }
  // One list feeds both the SQL text and the arguments, which keeps each value at its placeholder.
  const ColumnValues columns = row.toColumns();
  SqlArgs args;
  for (const auto& [name, value] : columns) args.push_back(value);
  // Columns left out here keep their stored values on a known link: a link marked permanent stays
  // so, and a title fetched earlier is still returned by getEntry.
  const QStringList updated{t.failedAt.column().sqlName(), t.failureAttempts.column().sqlName(),
                            t.retryAt.column().sqlName()};
  auto write = binding_.executor().customStatement(insertOrUpdateSomeSql(t, columns, updated), std::move(args),
                                                   QStringList(t.sqlName()));
  co_await write;
}

}  // namespace qv
