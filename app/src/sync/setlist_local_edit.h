#pragma once

#include "records/setlist.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <optional>

namespace qv {

class Repositories;

class SetlistLocalEdit {
 public:
  // Saves the setlist screen's entries: `edited` merged against `base` (what
  // the screen last saved or loaded) with the stored entries, stored with
  // `updatedBy`, updated now and pending, even when nothing changed. Read,
  // merge and write run in one transaction of `repositories`. Gives the
  // stored setlist, or none (writing nothing) when it no longer exists.
  // Repository errors reach the caller and nothing is written. UI thread.
  static QCoro::Task<std::optional<Setlist>> updateEntriesEdit(const Repositories& repositories,
                                                               QList<SetlistEntry> base, QList<SetlistEntry> edited,
                                                               QString setlistId, QString updatedBy);
};

}  // namespace qv
