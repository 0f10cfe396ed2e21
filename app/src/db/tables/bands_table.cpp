/*
 * Expands the definition of "bands" from its column list and builds insert change sets, leaving
 * out logoRev, which may be null, and localLogoRev and deleted, which have defaults.
 */
#include "db/tables/bands_table.h"

namespace qv {

QV_TABLE_DEFINITIONS(BandsTable, "bands", "id", QV_BANDS_COLUMNS)

BandsCompanion BandsCompanion::insert(QString id, QString name, QString bandCode, QDateTime createdAt,
                                      QDateTime updatedAt, QString updatedBy) {
  BandsCompanion out;
  out.id = std::move(id);
  out.name = std::move(name);
  out.bandCode = std::move(bandCode);
  out.createdAt = std::move(createdAt);
  out.updatedAt = std::move(updatedAt);
  out.updatedBy = std::move(updatedBy);
  return out;
}

}  // namespace qv
