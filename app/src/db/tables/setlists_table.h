#pragma once

#include "db/tables/row_support.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// The columns of "setlists": the setlists of every band's library.
#define QV_SETLISTS_COLUMNS(X)                                  \
  X(id, "id", QString, NoDefault)                               \
  X(bandId, "band_id", QString, NoDefault)                      \
  X(name, "name", QString, NoDefault)                           \
  X(entriesJson, "entries_json", QString, u"[]")                \
  X(updatedAt, "updated_at", QDateTime, NoDefault)              \
  X(updatedBy, "updated_by", QString, NoDefault)                \
  X(deleted, "deleted", bool, false)                            \
  X(pendingSync, "pending_sync", bool, false)                   \
  X(syncedAt, "synced_at", std::optional<QDateTime>, NoDefault) \
  X(syncBaseJson, "sync_base_json", std::optional<QString>, NoDefault)

struct SetlistData;
struct SetlistsCompanion;

// The table definition of "setlists" (primary key id); see row_support.h.
class SetlistsTable final : public TableDefinition {
  QV_TABLE_MEMBERS(SetlistsTable, SetlistData, "Setlist", SetlistsCompanion, QV_SETLISTS_COLUMNS)
};

// A write to "setlists": one slot per column, absent unless given.
struct SetlistsCompanion {
  QV_COMPANION_MEMBERS(SetlistsCompanion, SetlistsTable, QV_SETLISTS_COLUMNS)

  // The change set of an insert: the columns an insert must give, every
  // other slot absent (assign one to give it).
  static SetlistsCompanion insert(QString id, QString bandId, QString name, QDateTime updatedAt, QString updatedBy);
};

// One stored setlist. Made only by reading a result row.
struct SetlistData {
  QV_ROW_MEMBERS(SetlistData, SetlistsTable, QV_SETLISTS_COLUMNS)
};

}  // namespace qv
