/*
 * Orders band members for display. Each comparator reduces its own criterion to a negative, zero
 * or positive number and passes it to the shared name tie-break.
 */
#include "screens/band_hub/member_sorts.h"

using namespace Qt::StringLiterals;

namespace qv {

int memberRoleRank(const BandMemberInfo& member) {
  if (member.role == u"leader"_s) return 0;
  if (member.role == u"contributor"_s) return 1;
  return 2;
}

QDateTime memberJoined(const BandMemberInfo& member) {
  return member.joinedAt.value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
}

int withMemberNameTieBreak(int order, const BandMemberInfo& a, const BandMemberInfo& b) {
  if (order != 0) return order;
  return a.displayName.toLower().compare(b.displayName.toLower(), Qt::CaseSensitive);
}

int compareMembersByRole(const BandMemberInfo& a, const BandMemberInfo& b) {
  // A leader against a contributor gives 0 - 1 = -1, so the leader comes first; two contributors
  // give 0 and fall through to their names.
  return withMemberNameTieBreak(memberRoleRank(a) - memberRoleRank(b), a, b);
}

int compareMembersByJoined(const BandMemberInfo& a, const BandMemberInfo& b) {
  const qint64 at = memberJoined(a).toMSecsSinceEpoch();
  const qint64 bt = memberJoined(b).toMSecsSinceEpoch();
  // The times are compared, not subtracted, because a 64-bit millisecond difference may not fit in
  // the int result.
  return withMemberNameTieBreak(at < bt ? -1 : (at > bt ? 1 : 0), a, b);
}

std::vector<LibrarySort<BandMemberInfo>> memberSorts() {
  return {
      LibrarySort<BandMemberInfo>{.label = u"Role"_s, .compare = compareMembersByRole},
      LibrarySort<BandMemberInfo>{.label = u"Name"_s,
                                  .key = [](const BandMemberInfo& member) { return member.displayName; }},
      LibrarySort<BandMemberInfo>{.label = u"Joined"_s, .compare = compareMembersByJoined},
  };
}

}  // namespace qv
