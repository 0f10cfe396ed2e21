/*
 * Turns a band's membership rows, the current uid and the guest flag into editing rights, badge
 * texts and display names. ownMembership finds the user's row, and the rules for a user without
 * one fall back on the roles in the other rows. bandRightsFor combines the editing and manager
 * rules for one band, which activeBandIn can pick from a list. Nothing is stored here, so equal
 * inputs give equal answers, and where several rows match, list order decides.
 */
#include "band/band_roles.h"

#include <algorithm>

namespace qv {

std::optional<Membership> ownMembership(const QList<Membership>& memberships, const std::optional<QString>& uid) {
  if (!uid) return std::nullopt;
  // The first match in list order wins, so a second row for the same user is ignored, and the
  // callers of this function agree on which role counts.
  for (const Membership& m : memberships) {
    if (m.userId == *uid) return m;
  }
  return std::nullopt;
}

bool canEditBandContent(const QList<Membership>& memberships, const std::optional<QString>& uid, bool isAnonymous) {
  const std::optional<Membership> own = ownMembership(memberships, uid);
  if (!own) {
    // all_of is true for an empty list, so a user without a row may edit before any rows are
    // known. Two leader rows also give true, while a leader and a member give false.
    return std::all_of(memberships.begin(), memberships.end(),
                       [](const Membership& m) { return m.role == MembershipRole::Leader; });
  }
  switch (own->role) {
    case MembershipRole::Leader: return true;
    case MembershipRole::Member: return false;
    case MembershipRole::Contributor: return !isAnonymous;
  }
  // Reached only if the role holds a value outside the listed cases; editing is then refused.
  return false;
}

bool songWritesRejected(const QList<Membership>& memberships, const std::optional<QString>& uid, bool isAnonymous) {
  // This is narrower than the negation of canEditBandContent: without an own row, a leader and a
  // member row refuse editing there but still give false here.
  return ownMembership(memberships, uid).has_value() && !canEditBandContent(memberships, uid, isAnonymous);
}

bool isBandManager(const QList<Membership>& memberships, const std::optional<QString>& uid, const QString& bandId) {
  if (!uid) return false;
  return std::any_of(memberships.begin(), memberships.end(), [&](const Membership& m) {
    // The band id is compared too, so a leader row of another band in the same list grants
    // nothing.
    return m.bandId == bandId && m.userId == *uid && m.role == MembershipRole::Leader;
  });
}

bool isNonManagerMember(const QList<Membership>& memberships, const std::optional<QString>& uid) {
  if (const std::optional<Membership> own = ownMembership(memberships, uid)) return own->role != MembershipRole::Leader;
  // any_of is false for an empty list, so a user without any rows is not taken for a plain member
  // and roleBadgeLabel shows "Manager".
  return std::any_of(memberships.begin(), memberships.end(),
                     [](const Membership& m) { return m.role != MembershipRole::Leader; });
}

bool isPendingContributor(const QList<Membership>& memberships, const std::optional<QString>& uid, bool isAnonymous) {
  if (!isAnonymous) return false;
  const std::optional<Membership> own = ownMembership(memberships, uid);
  return own && own->role == MembershipRole::Contributor;
}

std::optional<QString> managerDisplayName(const QList<Membership>& memberships) {
  for (const Membership& m : memberships) {
    if (m.role != MembershipRole::Leader) continue;
    const QString name = m.displayName.trimmed();
    // The first leader settles the answer: a blank name ends the search even if a later leader has
    // one.
    if (name.isEmpty()) return std::nullopt;
    return name;
  }
  return std::nullopt;
}

QString roleBadgeLabel(const QList<Membership>& memberships, const std::optional<QString>& uid) {
  if (const std::optional<Membership> own = ownMembership(memberships, uid)) {
    switch (own->role) {
      case MembershipRole::Leader: return QStringLiteral("Manager");
      case MembershipRole::Member: return QStringLiteral("Member");
      case MembershipRole::Contributor: return QStringLiteral("Contributor");
    }
  }
  return isNonManagerMember(memberships, uid) ? QStringLiteral("Member") : QStringLiteral("Manager");
}

std::optional<QString> prefillDisplayName(const QList<Membership>& memberships, const std::optional<QString>& uid) {
  if (const std::optional<Membership> own = ownMembership(memberships, uid)) return own->displayName;
  return std::nullopt;
}

QString dropEmailLike(const std::optional<QString>& name) {
  if (!name || name->contains(u'@')) return QString();
  return *name;
}

ResolvedOwnName resolveOwnName(const std::optional<QString>& bandRememberedName,
                               const std::optional<QString>& accountName, const QList<Membership>& memberships,
                               const std::optional<QString>& rememberedName, const std::optional<QString>& uid) {
  // The order is the priority. An own row named "a@b", no name for the band and a remembered "Sam"
  // give "Sam", confirmed.
  for (const std::optional<QString>& candidate :
       {prefillDisplayName(memberships, uid), bandRememberedName, rememberedName}) {
    const QString usable = dropEmailLike(candidate);
    if (!usable.isEmpty()) return {true, usable};
  }
  // The name may be empty here, when the account has none or it holds "@".
  return {false, dropEmailLike(accountName)};
}

QString ownNameKey(const QString& uid) { return QStringLiteral("ownName.") + uid; }

QString bandOwnNameKey(const QString& bandId, const QString& uid) {
  return QStringLiteral("bandOwnName.") + bandId + u'.' + uid;
}

bool bandSyncLastKnownFailed(const Band& band, bool lastSyncFailed) { return isServerBacked(band) && lastSyncFailed; }

std::optional<Band> activeBandIn(const QList<Band>& bands, const std::optional<QString>& activeBandId) {
  if (bands.isEmpty()) return std::nullopt;
  if (activeBandId) {
    for (const Band& band : bands) {
      if (band.id == *activeBandId) return band;
    }
  }
  // An id that matches no band falls through to the first one, so a non-empty list always yields a
  // band.
  return bands.first();
}

BandRights bandRightsFor(const std::optional<Band>& band, const std::optional<QList<Membership>>& memberships,
                         const std::optional<QString>& uid, bool isAnonymous) {
  if (!band || !isServerBacked(*band)) return BandRights{};
  // Before the rows arrive the empty list lets editing through, while deleting forever stays off.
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
