#pragma once

// A band's member documents (bands/<band id>/members/<uid>) and the roster
// entries made of them.

#include "core/plain_value.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// One cloud member of a band. A value.
struct BandMemberInfo {
  // The member's uid, the document id.
  QString key{};
  QString displayName{};
  // "leader", "member" or "contributor"; other texts are kept as given.
  QString role{};
  std::optional<QDateTime> joinedAt{};
  std::optional<QDateTime> lastSyncedAt{};
  QStringList previousUids{};

  bool isLeader() const;
  bool isContributor() const;
  bool operator==(const BandMemberInfo& other) const = default;
};

// The entry of a member document. The caller has read the two timestamps.
// Never fails: a missing or mistyped "displayName" is "(no name)", "role"
// is "member", and "previousUids" keeps only its texts (none when missing).
BandMemberInfo memberInfoFromDoc(const QString& uid, const ValueMap& fields, std::optional<QDateTime> joinedAt,
                                 std::optional<QDateTime> lastSyncedAt);

// Sorts by joinedAt, oldest first, in place; equal times keep their order.
// A missing joinedAt counts as midnight of 1 January 2000, local time.
void sortMembersByJoinedAt(QList<BandMemberInfo>& members);

}  // namespace qv
