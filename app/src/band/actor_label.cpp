/*
 * Maps members' earlier uids to their present keys, then turns a stored id into a display name by
 * looking up the mapped key in the roster.
 */
#include "band/actor_label.h"

#include <QSet>

namespace qv {

QHash<QString, QString> canonicalUids(const QList<BandMemberInfo>& roster) {
  // All current keys are gathered first, so the check below also covers members later in the
  // roster.
  QSet<QString> keys;
  for (const BandMemberInfo& member : roster) keys.insert(member.key);
  QHash<QString, QString> canonical;
  for (const BandMemberInfo& member : roster) {
    for (const QString& earlier : member.previousUids) {
      if (!keys.contains(earlier)) canonical.insert(earlier, member.key);
    }
  }
  return canonical;
}

QString resolveActorLabel(const QString& userId, const QList<BandMemberInfo>& roster) {
  if (userId == u"local-user") return QStringLiteral("Local (before the band synced)");
  const QString key = canonicalUids(roster).value(userId, userId);
  for (const BandMemberInfo& member : roster) {
    if (member.key == key) return member.displayName;
  }
  return QStringLiteral("A former member");
}

}  // namespace qv
