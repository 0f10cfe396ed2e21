#pragma once

// The orders of the Members card: the three member sorts ("Role", "Name",
// "Joined") that its sort control cycles through, and the list it shows,
// the manager and the user pinned first. Pure; any thread.

#include "sync/remote/member_doc.h"
#include "ui/library/library_sort.h"

#include <QList>
#include <optional>
#include <vector>

namespace qv {

// Rosters larger than this are sorted and start collapsed.
inline constexpr int kMemberListCollapseAbove = 11;

// leader 0, contributor 1, any other role 2.
int memberRoleRank(const BandMemberInfo& member);
// The join time, or the epoch when it is missing.
QDateTime memberJoined(const BandMemberInfo& member);
// `order` unless 0, else the lower-cased names by code units.
int withMemberNameTieBreak(int order, const BandMemberInfo& a, const BandMemberInfo& b);
int compareMembersByRole(const BandMemberInfo& a, const BandMemberInfo& b);
int compareMembersByJoined(const BandMemberInfo& a, const BandMemberInfo& b);
// "Role", "Name", "Joined", in cycling order.
std::vector<LibrarySort<BandMemberInfo>> memberSorts();

// The first leader, then the user's own member unless that is the leader;
// then, unless `collapsed` (which applies only above 11 members), the rest
// in the given order, sorted by `sort` above 11 members.
QList<BandMemberInfo> displayMembers(const QList<BandMemberInfo>& members, const std::optional<QString>& ownUid,
                                     const LibrarySort<BandMemberInfo>& sort, bool collapsed);

}  // namespace qv
