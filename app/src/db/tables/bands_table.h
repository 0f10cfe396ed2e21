#pragma once

#include "db/tables/row_support.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// The columns of "bands": the bands known on this device; "LOCAL1" in band_code marks a local-only band.
#define QV_BANDS_COLUMNS(X)                                \
  X(id, "id", QString, NoDefault)                          \
  X(name, "name", QString, NoDefault)                      \
  X(logoRev, "logo_rev", std::optional<qint64>, NoDefault) \
  X(localLogoRev, "local_logo_rev", qint64, 0)             \
  X(bandCode, "band_code", QString, NoDefault)             \
  X(createdAt, "created_at", QDateTime, NoDefault)         \
  X(updatedAt, "updated_at", QDateTime, NoDefault)         \
  X(updatedBy, "updated_by", QString, NoDefault)           \
  X(deleted, "deleted", bool, false)

struct BandData;
struct BandsCompanion;

// The table definition of "bands" (primary key id); see row_support.h.
class BandsTable final : public TableDefinition {
  QV_TABLE_MEMBERS(BandsTable, BandData, "Band", BandsCompanion, QV_BANDS_COLUMNS)
};

// A write to "bands": one slot per column, absent unless given.
struct BandsCompanion {
  QV_COMPANION_MEMBERS(BandsCompanion, BandsTable, QV_BANDS_COLUMNS)

  // The change set of an insert: the columns an insert must give, every
  // other slot absent (assign one to give it).
  static BandsCompanion insert(QString id, QString name, QString bandCode, QDateTime createdAt, QDateTime updatedAt,
                               QString updatedBy);
};

// One stored band. Made only by reading a result row.
struct BandData {
  QV_ROW_MEMBERS(BandData, BandsTable, QV_BANDS_COLUMNS)
};

}  // namespace qv
