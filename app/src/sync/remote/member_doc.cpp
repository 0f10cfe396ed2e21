/*
 * Turns the raw fields of a member document into a roster entry and orders such entries by join
 * time. Building an entry cannot fail on bad data, because each field is checked for its type
 * before use and falls back on its own. Role checks compare the stored text exactly, so they work
 * on whatever text the document held.
 */
#include "sync/remote/member_doc.h"

#include <algorithm>

namespace qv {

// Case counts: "Leader" is neither a leader nor a contributor.
bool BandMemberInfo::isLeader() const { return role == u"leader"; }
bool BandMemberInfo::isContributor() const { return role == u"contributor"; }

namespace {

// A present but empty text is returned as it is; only a missing or non-text value gives the
// fallback, so a "role" of 3 becomes "member".
QString textOr(const ValueMap& fields, const QString& key, const QString& fallback) {
  const Value* v = fields.get(key);
  return v && v->isString() ? v->toString() : fallback;
}

}  // namespace

BandMemberInfo memberInfoFromDoc(const QString& uid, const ValueMap& fields, std::optional<QDateTime> joinedAt,
                                 std::optional<QDateTime> lastSyncedAt) {
  QStringList previous;
  if (const Value* list = fields.get(QStringLiteral("previousUids")); list && list->isList()) {
    for (const Value& entry : list->toList()) {
      if (entry.isString()) previous.push_back(entry.toString());
    }
  }
  return BandMemberInfo{
      .key = uid,
      .displayName = textOr(fields, QStringLiteral("displayName"), QStringLiteral("(no name)")),
      .role = textOr(fields, QStringLiteral("role"), QStringLiteral("member")),
      .joinedAt = std::move(joinedAt),
      .lastSyncedAt = std::move(lastSyncedAt),
      .previousUids = previous,
  };
}

void sortMembersByJoinedAt(QList<BandMemberInfo>& members) {
  // Local time on purpose: a member without a join time sorts as someone who
  // joined at the start of 2000 where this device is.
  const QDateTime missing(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
  const auto joined = [&](const BandMemberInfo& m) { return m.joinedAt.value_or(missing).toMSecsSinceEpoch(); };
  std::stable_sort(members.begin(), members.end(),
                   [&](const BandMemberInfo& a, const BandMemberInfo& b) { return joined(a) < joined(b); });
}

}  // namespace qv
