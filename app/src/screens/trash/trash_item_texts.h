#pragma once

// How long a trashed song or setlist has been in the trash and how long it
// stays: "today" or "<n>d ago", and "<n>d left" or "gone soon".

#include "repositories/trash/trashed_item.h"

#include <QDateTime>
#include <QString>

namespace qv {

struct TrashItemSubtitle {
  QString age;
  QString left;

  // age, " - ", left.
  QString full() const { return age + QStringLiteral(" - ") + left; }
};

TrashItemSubtitle trashItemSubtitle(const TrashedItem& item, qint64 retentionDays, bool keepsCloudTrash,
                                    const QDateTime& now);

}  // namespace qv
