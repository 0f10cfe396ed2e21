/*
 * Defines the setlists table keyed by id and builds its insert change set, leaving the entries,
 * the two flags and both sync columns absent until assigned.
 */
#include "db/tables/setlists_table.h"

namespace qv {

QV_TABLE_DEFINITIONS(SetlistsTable, "setlists", "id", QV_SETLISTS_COLUMNS)

SetlistsCompanion SetlistsCompanion::insert(QString id, QString bandId, QString name, QDateTime updatedAt,
                                            QString updatedBy) {
  SetlistsCompanion out;
  out.id = std::move(id);
  out.bandId = std::move(bandId);
  out.name = std::move(name);
  out.updatedAt = std::move(updatedAt);
  out.updatedBy = std::move(updatedBy);
  return out;
}

}  // namespace qv
