/*
 * Gives membership roles their text names and makes changed copies of a membership.
 */
#include "records/membership.h"

#include "records/change.h"

namespace qv {

QString valueName(MembershipRole role) {
  switch (role) {
    case MembershipRole::Leader: return QStringLiteral("leader");
    case MembershipRole::Member: return QStringLiteral("member");
    case MembershipRole::Contributor: return QStringLiteral("contributor");
  }
  // Reached only by a value outside the listed roles. Without a default case, compilers can warn
  // when a new role is not handled.
  return {};
}

QString toString(MembershipRole role) { return QStringLiteral("MembershipRole.") + valueName(role); }

Membership Membership::copyWith(const MembershipChanges& c) const {
  Membership m = *this;
  applyChange(m.displayName, c.displayName);
  applyChange(m.role, c.role);
  applyChange(m.updatedAt, c.updatedAt);
  applyChange(m.updatedBy, c.updatedBy);
  return m;
}

}  // namespace qv
