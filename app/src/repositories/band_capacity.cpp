/*
 * Checks a band's room ahead of a write: reads the band, has SQL count its live songs or setlists,
 * and compares the count plus the addition with the limit. Both reads go through the caller's
 * transaction, and a refusal is an exception.
 */
#include "repositories/band_capacity.h"

#include "db/tables/library_tables.h"
#include "db/upsert_sql.h"
#include "records/entity_limits.h"
#include "repositories/band_repository.h"

namespace qv {
namespace {

// COUNT of the band's live rows: the table has no index on band_id, so this
// is one scan, done in SQL.
template <class Table>
QCoro::Task<QList<ResultRow>> countLive(const QueryExecutor& on, const Table& t, const QString& bandId) {
  // Tombstoned rows are left out, so deleting a song makes room for another.
  const Condition live = t.bandId.equals(bandId) && t.deleted.equals(false);
  return on.select(QStringLiteral("SELECT COUNT(%1) AS n FROM %2 WHERE %3")
                       .arg(t.id.column().qualifiedSql(), quoteIdentifier(t.sqlName()), live.sql()),
                   live.args());
}

}  // namespace

QCoro::Task<> ensureCloudBandCapacity(AppDatabase& database, Transaction transaction, QString bandId, qint64 additional,
                                      bool setlists) {
  const DriftBandRepository bands(DatabaseBinding(database, transaction));
  const std::optional<Band> band = co_await bands.getById(bandId);
  if (!band || !isServerBacked(*band)) co_return;

  const LibraryTables& tables = libraryTables();
  auto counting =
      setlists ? countLive(transaction, tables.setlists, bandId) : countLive(transaction, tables.songs, bandId);
  const QList<ResultRow> rows = co_await counting;
  // A missing row or a null count is read as 0.
  const SqlValue* counted = rows.isEmpty() ? nullptr : rows.front().get(QStringLiteral("n"));
  const qint64 live = (counted && !counted->isNull()) ? counted->toInt() : 0;

  const qint64 limit = setlists ? kCloudBandSetlistLimit : kCloudBandSongLimit;
  // With a limit of 4,000, 3,999 live songs plus 1 pass and 4,000 plus 1 are refused.
  if (live + additional > limit) {
    throw InputLimitException(setlists ? cloudBandSetlistLimitMessage() : cloudBandSongLimitMessage());
  }
}

}  // namespace qv
