/*
 * Turns an item's age and the retention period into two short texts, counting whole elapsed days.
 */
#include "screens/trash/trash_item_texts.h"

#include <algorithm>

namespace qv {

namespace {
constexpr qint64 kSecondsPerDay = 86400;
}  // namespace

TrashItemSubtitle trashItemSubtitle(const TrashedItem& item, qint64 retentionDays, bool keepsCloudTrash,
                                    const QDateTime& now) {
  const qint64 seconds = item.ageFrom(keepsCloudTrash).secsTo(now);
  // A start in the future (a clock set back) counts as today.
  const qint64 days = seconds > 0 ? seconds / kSecondsPerDay : 0;
  // With 30 days' retention, an item 2.5 days old gives 2 and 28. The upper bound is kept at 0 or
  // more because std::clamp needs ordered bounds.
  const qint64 left = std::clamp<qint64>(retentionDays - days, 0, std::max<qint64>(retentionDays, 0));
  TrashItemSubtitle subtitle;
  subtitle.age = days > 0 ? QString::number(days) + QStringLiteral("d ago") : QStringLiteral("today");
  subtitle.left = left > 0 ? QString::number(left) + QStringLiteral("d left") : QStringLiteral("gone soon");
  return subtitle;
}

}  // namespace qv
