#pragma once

// The orders of the Members card: the three member sorts ("Role", "Name",
// "Joined") that its sort control cycles through. Pure; any thread.

#include "sync/remote/member_doc.h"
#include "ui/library/library_sort.h"

#include <QDateTime>
#include <vector>

namespace qv {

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

}  // namespace qv
