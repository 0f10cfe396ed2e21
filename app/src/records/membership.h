#pragma once

#include "db/tables/column_enums.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// "leader", "member" or "contributor".
QString valueName(MembershipRole role);
// "MembershipRole.leader" and so on.
QString toString(MembershipRole role);

// What Membership::copyWith may replace; a field left out is kept.
struct MembershipChanges {
  std::optional<QString> displayName{};
  std::optional<MembershipRole> role{};
  std::optional<QDateTime> updatedAt{};
  std::optional<QString> updatedBy{};
};

// A user's membership in a band. Treated as immutable; no equality.
struct Membership {
  QString id{};
  QString bandId{};
  QString userId{};
  QString displayName{};
  MembershipRole role = MembershipRole::Member;
  QDateTime updatedAt{};
  QString updatedBy{};
  bool deleted = false;

  // A new record with `changes` applied; ids and deleted are kept.
  Membership copyWith(const MembershipChanges& changes = {}) const;
};

}  // namespace qv
