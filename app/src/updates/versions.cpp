/*
 * Orders dotted version strings and answers the update questions built on that order.
 * compareVersions does the numeric work part by part, and the other functions add the rules for
 * blank and dismissed versions.
 */
#include "updates/versions.h"

#include <QStringList>

namespace qv {
namespace {

qint64 partAt(const QStringList& parts, qsizetype i) {
  if (i >= parts.size()) return 0;
  bool ok = false;
  // Text, an empty part and a number beyond 64 bits all fail the conversion, so "1..3" reads as
  // 1.0.3.
  const qint64 value = parts[i].toLongLong(&ok);
  return ok ? value : 0;
}

}  // namespace

int compareVersions(const QString& a, const QString& b) {
  const QStringList left = a.trimmed().split(u'.');
  const QStringList right = b.trimmed().split(u'.');
  const qsizetype length = std::max(left.size(), right.size());
  for (qsizetype i = 0; i < length; ++i) {
    // Compared, not subtracted: 64-bit parts would overflow a difference.
    const qint64 l = partAt(left, i);
    const qint64 r = partAt(right, i);
    if (l != r) return l < r ? -1 : 1;
  }
  return 0;
}

bool isNewerVersion(const QString& candidate, const QString& current) {
  return compareVersions(candidate, current) > 0;
}

bool isBelowMinimumVersion(const QString& current, const std::optional<QString>& minimum) {
  const QString floor = minimum.value_or(QString()).trimmed();
  const QString version = current.trimmed();
  // Blanks are ruled out first because they would compare as 0, putting an unknown installed
  // version below any minimum above 0.
  return !floor.isEmpty() && !version.isEmpty() && compareVersions(version, floor) < 0;
}

bool UpdateDismissalPolicy::shouldShowDialog(const std::optional<QString>& dismissedAt, const QString& current,
                                             const QString& latest) {
  if (!isNewerVersion(latest, current)) return false;
  return !dismissedAt || isStale(*dismissedAt, current);
}

bool UpdateDismissalPolicy::isStale(const QString& dismissedAt, const QString& current) {
  // Unlike compareVersions, this tells "1.2" from "1.2.0".
  return dismissedAt != current;
}

}  // namespace qv
