#pragma once

// Who a stored user id names, for the history lines of a song: the local
// user before the band synced, a member of the roster (by the uid or one of
// the member's earlier uids), else someone who left. Pure.

#include "sync/remote/member_doc.h"

#include <QList>
#include <QString>

namespace qv {

QString resolveActorLabel(const QString& userId, const QList<BandMemberInfo>& roster);

}  // namespace qv
