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

// Whether `uid` holds the leader role in band `bandId`; false without a uid.
bool isBandManager(const QList<Membership>& memberships, const std::optional<QString>& uid, const QString& bandId);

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
