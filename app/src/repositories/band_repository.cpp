/*
 * Reads and writes band records through a binding, so the same code works directly on the database
 * or inside a running transaction. Records and rows are converted by one pair of mapping
 * functions, which reading, creating and updating go through. The narrower writes skip the mapping
 * and fill a companion with just the columns they change. Watching is the exception to the
 * binding: it goes to the database itself even when a transaction is bound.
 */
#include "repositories/band_repository.h"

#include "core/clock.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "repositories/new_id.h"
#include "repositories/record_lists.h"
#include "repositories/row_columns.h"
#include "repositories/row_reads.h"

namespace qv {

// Must stay in step with its counterpart below: a field left out of either one silently takes its
// default value on the way through.
Band bandFromRow(const BandData& row) {
  return Band{
      .id = row.id,
      .name = row.name,
      .bandCode = row.bandCode,
      .createdAt = row.createdAt,
      .updatedAt = row.updatedAt,
      .updatedBy = row.updatedBy,
      .deleted = row.deleted,
      .logoRev = row.logoRev,
      .localLogoRev = row.localLogoRev,
  };
}

BandData bandToRow(const Band& band) {
  BandData row;
  row.id = band.id;
  row.name = band.name;
  row.logoRev = band.logoRev;
  row.localLogoRev = band.localLogoRev;
  row.bandCode = band.bandCode;
  row.createdAt = band.createdAt;
  row.updatedAt = band.updatedAt;
  row.updatedBy = band.updatedBy;
  row.deleted = band.deleted;
  return row;
}

QCoro::Task<std::optional<Band>> DriftBandRepository::getById(QString id) const {
  const BandsTable& t = libraryTables().bands;
  auto read = selectOne(binding_.executor(), t, t.id.equals(id));
  const std::optional<BandData> row = co_await read;
  if (!row) co_return std::nullopt;
  co_return bandFromRow(*row);
}

Stream<QList<Band>> DriftBandRepository::watchAll() const {
  const BandsTable& t = libraryTables().bands;
  // Update times are whole seconds, so ties are real: two bands stamped in the same second are
  // ordered by name, and equal names by id, which keeps the list order stable.
  RowQuery live{t.deleted.equals(false), {t.updatedAt.descending(), t.name.ascending(), t.id.ascending()}};
  return watchRows(binding_.database(), t, live).map([](const QList<BandData>& rows) {
    return recordsFrom(rows, bandFromRow);
  });
}

QCoro::Task<Band> DriftBandRepository::create(NewBand draft) const {
  // Read once, so that the creation and update times of a new band are equal.
  const QDateTime now = wholeSecondNow();
  const BandData row = bandToRow(Band{
      .id = draft.id.value_or(newRecordId()),
      .name = std::move(draft.name),
      .bandCode = std::move(draft.bandCode),
      .createdAt = now,
      .updatedAt = now,
      .updatedBy = std::move(draft.updatedBy),
  });
  auto insert = insertRow(binding_.executor(), libraryTables().bands, row.toCompanion());
  co_await insert;
  co_return bandFromRow(row);
}

QCoro::Task<Band> DriftBandRepository::update(Band band) const {
  const BandsTable& t = libraryTables().bands;
  const BandData row = bandToRow(band.copyWith({.updatedAt = wholeSecondNow()}));
  // Creation, local logo state and deletion stay as stored.
  const BandsCompanion changes = columnsOf(row, t.name, t.logoRev, t.bandCode, t.updatedAt, t.updatedBy);
  auto write = updateRows(binding_.executor(), t, changes, t.id.equals(row.id));
  co_await write;
  // Built from the caller's record and not read back, so the creation time, local logo state and
  // deleted flag returned are the caller's, even where the stored ones differ.
  co_return bandFromRow(row);
}

QCoro::Task<> DriftBandRepository::restore(QString bandId, QString userId) const {
  const BandsTable& t = libraryTables().bands;
  BandsCompanion changes;
  changes.updatedAt = wholeSecondNow();
  changes.updatedBy = std::move(userId);
  changes.deleted = false;
  auto write = updateRows(binding_.executor(), t, changes, t.id.equals(bandId));
  co_await write;
}

QCoro::Task<> DriftBandRepository::setLocalLogoRev(QString bandId, qint64 value, std::optional<qint64> from) const {
  const BandsTable& t = libraryTables().bands;
  BandsCompanion changes;
  changes.localLogoRev = value;
  Condition which = t.id.equals(bandId);
  // With 0 stored, a call to set 5 from 0 succeeds; a second call from 0 then finds 5, matches no
  // row and changes nothing.
  if (from) which = which && t.localLogoRev.equals(*from);
  auto write = updateRows(binding_.executor(), t, changes, which);
  co_await write;
}

}  // namespace qv
