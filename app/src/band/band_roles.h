#pragma once

// The rules that turn the signed-in user's own membership of a band into
// rights, and the rights the band scope publishes for the active band. Pure
// functions over a band's memberships in their given order; any thread.

#include "records/band.h"
#include "records/membership.h"

#include <QList>
#include <QString>
#include <optional>

namespace qv {

// The first membership whose user id is `uid`; none without a uid.
std::optional<Membership> ownMembership(const QList<Membership>& memberships, const std::optional<QString>& uid);

// Whether the user may create, edit and delete songs and setlists. With an
// own membership its role decides: leader yes, member no, contributor
// unless the identity is anonymous (a guest contributor is still pending).
// Without one: yes exactly when no membership has a role other than leader
// (no rows yet, or leader rows only).
bool canEditBandContent(const QList<Membership>& memberships, const std::optional<QString>& uid, bool isAnonymous);

// Whether the server refuses this user's song writes in the band: an own
// membership exists and it may not edit band content. Without an own
// membership never, whatever the other rows say.
bool songWritesRejected(const QList<Membership>& memberships, const std::optional<QString>& uid, bool isAnonymous);

// Whether `uid` holds the leader role in band `bandId`; false without a uid.
bool isBandManager(const QList<Membership>& memberships, const std::optional<QString>& uid, const QString& bandId);

// With an own membership: its role is not leader. Without one: some
// membership has a role other than leader.
bool isNonManagerMember(const QList<Membership>& memberships, const std::optional<QString>& uid);

// A guest contributor: the identity is anonymous and the own role is
// contributor.
bool isPendingContributor(const QList<Membership>& memberships, const std::optional<QString>& uid, bool isAnonymous);

// The trimmed display name of the first leader membership; none without a
// leader or when that name is blank.
std::optional<QString> managerDisplayName(const QList<Membership>& memberships);

// "Manager", "Member" or "Contributor" for the own role; without an own
// membership "Member" when isNonManagerMember, else "Manager".
QString roleBadgeLabel(const QList<Membership>& memberships, const std::optional<QString>& uid);

// The own membership's display name, or none.
std::optional<QString> prefillDisplayName(const QList<Membership>& memberships, const std::optional<QString>& uid);

// The empty text for none or a name holding "@", else the name unchanged.
QString dropEmailLike(const std::optional<QString>& name);

// The display name proposed to the user and whether it is one they had.
struct ResolvedOwnName {
  bool confirmed = false;
  QString name;
  friend bool operator==(const ResolvedOwnName&, const ResolvedOwnName&) = default;
};

// The first of the own membership's name, the band-specific remembered name
// and the remembered name that is neither none nor e-mail-like (untrimmed,
// confirmed); else the account name without an e-mail-like text, not
// confirmed. The caller passes an account name only for a signed-in,
// non-anonymous user.
ResolvedOwnName resolveOwnName(const std::optional<QString>& bandRememberedName,
                               const std::optional<QString>& accountName, const QList<Membership>& memberships,
                               const std::optional<QString>& rememberedName, const std::optional<QString>& uid);

// "ownName." + uid: the name the user last chose or had, for any band.
QString ownNameKey(const QString& uid);
// "bandOwnName." + band id + "." + uid: the name chosen for that band.
QString bandOwnNameKey(const QString& bandId, const QString& uid);

// The failed flag of a server-backed band; a local band never fails.
bool bandSyncLastKnownFailed(const Band& band, bool lastSyncFailed);

// The four rights of the band scope. The defaults are what a view outside
// every band scope, or under no band, is given.
struct BandRights {
  // May create, edit and delete songs.
  bool canEdit = true;
  // May create and edit setlists.
  bool canEditSetlists = true;
  // May purge items from the trash.
  bool canDeleteForever = true;
  // The band is server-backed.
  bool isSyncedBand = false;
  friend bool operator==(const BandRights&, const BandRights&) = default;
};

// The active band among `bands`: the one whose id is `activeBandId`, else
// the first; none for an empty list.
std::optional<Band> activeBandIn(const QList<Band>& bands, const std::optional<QString>& activeBandId);

// The rights in `band` (none: the band list is empty or not loaded yet).
// `memberships` is none until the band's watched memberships first arrived.
// No band or a local-only band ("LOCAL1"): everything allowed, not synced.
// A server-backed band: editing by canEditBandContent (of the empty list
// while loading), deleting forever only once the memberships arrived and
// the user is its manager, synced.
BandRights bandRightsFor(const std::optional<Band>& band, const std::optional<QList<Membership>>& memberships,
                         const std::optional<QString>& uid, bool isAnonymous);

}  // namespace qv
