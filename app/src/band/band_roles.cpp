#include "band/band_roles.h"

#include <algorithm>

namespace qv {

std::optional<Membership> ownMembership(const QList<Membership>& memberships, const std::optional<QString>& uid) {
  if (!uid) return std::nullopt;
  for (const Membership& m : memberships) {
    if (m.userId == *uid) return m;
  }
  return std::nullopt;
}

bool canEditBandContent(const QList<Membership>& memberships, const std::optional<QString>& uid, bool isAnonymous) {
  const std::optional<Membership> own = ownMembership(memberships, uid);
  if (!own) {
    return std::all_of(memberships.begin(), memberships.end(),
                       [](const Membership& m) { return m.role == MembershipRole::Leader; });
  }
  switch (own->role) {
    case MembershipRole::Leader: return true;
    case MembershipRole::Member: return false;
    case MembershipRole::Contributor: return !isAnonymous;
  }
  return false;
}

bool isBandManager(const QList<Membership>& memberships, const std::optional<QString>& uid, const QString& bandId) {
  if (!uid) return false;
  return std::any_of(memberships.begin(), memberships.end(), [&](const Membership& m) {
    return m.bandId == bandId && m.userId == *uid && m.role == MembershipRole::Leader;
  });
}

std::optional<Band> activeBandIn(const QList<Band>& bands, const std::optional<QString>& activeBandId) {
  if (bands.isEmpty()) return std::nullopt;
  if (activeBandId) {
    for (const Band& band : bands) {
      if (band.id == *activeBandId) return band;
    }
  }
  return bands.first();
}

BandRights bandRightsFor(const std::optional<Band>& band, const std::optional<QList<Membership>>& memberships,
                         const std::optional<QString>& uid, bool isAnonymous) {
  if (!band || !isServerBacked(*band)) return BandRights{};
  const QList<Membership> known = memberships.value_or(QList<Membership>{});
  const bool mayEdit = canEditBandContent(known, uid, isAnonymous);
  return BandRights{
      .canEdit = mayEdit,
      .canEditSetlists = mayEdit,
      .canDeleteForever = memberships.has_value() && isBandManager(known, uid, band->id),
      .isSyncedBand = true,
  };
}

}  // namespace qv
