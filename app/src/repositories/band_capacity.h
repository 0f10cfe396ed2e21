#pragma once

#include "db/app_database.h"
#include "db/query_executor.h"

#include <qcoro/qcorotask.h>
#include <QString>

namespace qv {

// Refuses a write that would take a cloud-synced band over 4,000 live songs
// (or, with `setlists`, 400 live setlists): completes when the band's live
// count plus `additional` stays within the limit (reaching it exactly is
// allowed), and otherwise fails with the InputLimitException of
// cloudBandSongLimitMessage or cloudBandSetlistLimitMessage. An unknown band
// or a local-only one ("LOCAL1") always passes. Writes nothing.
//
// Runs inside the caller's `transaction` (on `database`), which then makes
// the write, so that the count and the write see the same rows, including
// rows the transaction already inserted. UI thread; database errors reach
// the caller unchanged.
QCoro::Task<> ensureCloudBandCapacity(AppDatabase& database, Transaction transaction, QString bandId,
                                      qint64 additional = 1, bool setlists = false);

}  // namespace qv
