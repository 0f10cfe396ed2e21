#include "band/actor_label.h"

namespace qv {

QString resolveActorLabel(const QString& userId, const QList<BandMemberInfo>& roster) {
  if (userId == u"local-user") return QStringLiteral("Local (before the band synced)");
  for (const BandMemberInfo& member : roster) {
    if (member.key == userId || member.previousUids.contains(userId)) return member.displayName;
  }
  return QStringLiteral("A former member");
}

}  // namespace qv
