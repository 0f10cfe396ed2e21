#pragma once

#include "db/tables/row_support.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// The columns of "memberships": the memberships of users in bands; no key covers a band and user pair.
#define QV_MEMBERSHIPS_COLUMNS(X)                    \
  X(id, "id", QString, NoDefault)                    \
  X(bandId, "band_id", QString, NoDefault)           \
  X(userId, "user_id", QString, NoDefault)           \
  X(displayName, "display_name", QString, NoDefault) \
  X(role, "role", MembershipRole, NoDefault)         \
  X(updatedAt, "updated_at", QDateTime, NoDefault)   \
  X(updatedBy, "updated_by", QString, NoDefault)     \
  X(deleted, "deleted", bool, false)

struct MembershipData;
struct MembershipsCompanion;

// The table definition of "memberships" (primary key id); see row_support.h.
class MembershipsTable final : public TableDefinition {
  QV_TABLE_MEMBERS(MembershipsTable, MembershipData, "Membership", MembershipsCompanion, QV_MEMBERSHIPS_COLUMNS)
};

// A write to "memberships": one slot per column, absent unless given.
struct MembershipsCompanion {
  QV_COMPANION_MEMBERS(MembershipsCompanion, MembershipsTable, QV_MEMBERSHIPS_COLUMNS)

  // The change set of an insert: the columns an insert must give, every
  // other slot absent (assign one to give it).
  static MembershipsCompanion insert(QString id, QString bandId, QString userId, QString displayName,
                                     MembershipRole role, QDateTime updatedAt, QString updatedBy);
};

// One stored membership. Made only by reading a result row.
struct MembershipData {
  QV_ROW_MEMBERS(MembershipData, MembershipsTable, QV_MEMBERSHIPS_COLUMNS)
};

}  // namespace qv
