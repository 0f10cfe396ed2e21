#pragma once

// Who a stored user id names, for the activity feed and the history lines
// of a song: the local user before the band synced, a member of the roster
// (by the uid or one of the member's earlier uids), else someone who left.
// Pure.

#include "sync/remote/member_doc.h"

#include <QHash>
#include <QList>
#include <QString>

namespace qv {

// Earlier uids mapped to the current member's key, in roster order: an
// earlier uid that is itself a current member's key is not mapped, and
// when two members list the same one the later member wins.
QHash<QString, QString> canonicalUids(const QList<BandMemberInfo>& roster);

// "Local (before the band synced)" for "local-user"; else the display name
// of the member the id (mapped through canonicalUids) names; else
// "A former member".
QString resolveActorLabel(const QString& userId, const QList<BandMemberInfo>& roster);

}  // namespace qv
