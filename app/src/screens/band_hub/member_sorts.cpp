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
  return withMemberNameTieBreak(memberRoleRank(a) - memberRoleRank(b), a, b);
}

int compareMembersByJoined(const BandMemberInfo& a, const BandMemberInfo& b) {
  const qint64 at = memberJoined(a).toMSecsSinceEpoch();
  const qint64 bt = memberJoined(b).toMSecsSinceEpoch();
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

QList<BandMemberInfo> displayMembers(const QList<BandMemberInfo>& members, const std::optional<QString>& ownUid,
                                     const LibrarySort<BandMemberInfo>& sort, bool collapsed) {
  QList<BandMemberInfo> pinned;
  const auto leader = std::find_if(members.begin(), members.end(), [](const auto& m) { return m.isLeader(); });
  if (leader != members.end()) pinned << *leader;
  if (ownUid) {
    const auto own = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.key == *ownUid; });
    if (own != members.end() && (leader == members.end() || own->key != leader->key)) pinned << *own;
  }
  const bool large = members.size() > kMemberListCollapseAbove;
  if (large && collapsed) return pinned;
  std::vector<BandMemberInfo> rest;
  for (const BandMemberInfo& member : members) {
    if (std::none_of(pinned.begin(), pinned.end(), [&](const auto& p) { return p.key == member.key; }))
      rest.push_back(member);
  }
  if (large) sort.sortInPlace(rest);
  QList<BandMemberInfo> shown = pinned;
  for (BandMemberInfo& member : rest) shown << std::move(member);
  return shown;
}

}  // namespace qv
