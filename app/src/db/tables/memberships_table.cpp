/*
 * Generates the memberships table's member definitions from its column list and fills the change
 * set for a new row.
 */
#include "db/tables/memberships_table.h"

namespace qv {

QV_TABLE_DEFINITIONS(MembershipsTable, "memberships", "id", QV_MEMBERSHIPS_COLUMNS)

MembershipsCompanion MembershipsCompanion::insert(QString id, QString bandId, QString userId, QString displayName,
                                                  MembershipRole role, QDateTime updatedAt, QString updatedBy) {
  // The deleted slot stays absent, so toColumns() omits it and the SQL default of 0 applies.
  MembershipsCompanion out;
  out.id = std::move(id);
  out.bandId = std::move(bandId);
  out.userId = std::move(userId);
  out.displayName = std::move(displayName);
  out.role = std::move(role);
  out.updatedAt = std::move(updatedAt);
  out.updatedBy = std::move(updatedBy);
  return out;
}

}  // namespace qv
