#include "repositories/band_repository.h"

#include "core/clock.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "repositories/new_id.h"
#include "repositories/record_lists.h"
#include "repositories/row_reads.h"

namespace qv {
namespace {

Band toDomain(const BandData& row) {
  Band band;
  band.id = row.id;
  band.name = row.name;
  band.bandCode = row.bandCode;
  band.createdAt = row.createdAt;
  band.updatedAt = row.updatedAt;
  band.updatedBy = row.updatedBy;
  band.deleted = row.deleted;
  band.logoRev = row.logoRev;
  band.localLogoRev = row.localLogoRev;
  return band;
}

}  // namespace

QCoro::Task<std::optional<Band>> DriftBandRepository::getById(QString id) const {
  const BandsTable& t = libraryTables().bands;
  auto read = selectOne(binding_.executor(), t, t.id.equals(id));
  const std::optional<BandData> row = co_await read;
  if (!row) co_return std::nullopt;
  co_return toDomain(*row);
}

Stream<QList<Band>> DriftBandRepository::watchAll() const {
  const BandsTable& t = libraryTables().bands;
  RowQuery live{t.deleted.equals(false), {t.updatedAt.descending(), t.name.ascending(), t.id.ascending()}};
  return watchRows(binding_.database(), t, live).map([](const QList<BandData>& rows) {
    return recordsFrom(rows, toDomain);
  });
}

QCoro::Task<Band> DriftBandRepository::create(NewBand draft) const {
  Band band;
  band.id = draft.id ? *draft.id : newRecordId();
  band.name = std::move(draft.name);
  band.bandCode = std::move(draft.bandCode);
  band.createdAt = wholeSecondNow();
  band.updatedAt = band.createdAt;
  band.updatedBy = std::move(draft.updatedBy);
  auto insert = insertRow(
      binding_.executor(), libraryTables().bands,
      BandsCompanion::insert(band.id, band.name, band.bandCode, band.createdAt, band.updatedAt, band.updatedBy));
  co_await insert;
  co_return band;
}

QCoro::Task<Band> DriftBandRepository::update(Band band) const {
  const BandsTable& t = libraryTables().bands;
  const Band written = band.copyWith({.updatedAt = wholeSecondNow()});
  BandsCompanion changes;
  changes.name = written.name;
  changes.logoRev = written.logoRev;
  changes.bandCode = written.bandCode;
  changes.updatedAt = written.updatedAt;
  changes.updatedBy = written.updatedBy;
  auto write = updateRows(binding_.executor(), t, changes, t.id.equals(written.id));
  co_await write;
  co_return written;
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
  if (from) which = which && t.localLogoRev.equals(*from);
  auto write = updateRows(binding_.executor(), t, changes, which);
  co_await write;
}

}  // namespace qv
