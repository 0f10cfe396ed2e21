#pragma once

#include "db/query_executor.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

namespace qv::detail {

// Deletes the rows of `table` (pdf_charts or song_art, keyed by song_id)
// whose song id is listed, in one statement through `on`; yields how many.
// An empty list runs nothing. The caller keeps each list within the bound
// variables of one statement (sqlIdChunks). UI thread.
QCoro::Task<qint64> deleteSongFileRows(const QueryExecutor& on, QString table, QStringList songIds);

}  // namespace qv::detail
