#pragma once

// A watched query whose rows become records on a worker thread: a band's
// thousands of rows, read into records on the UI thread, would hold it
// for a frame or more at each change.

#include "core/stream_on_worker.h"
#include "db/tables/table_operations.h"

namespace qv {

// watchRows of `table` with the rows read and mapped by `toRecords` on a
// worker, as mapOnWorker delivers them (of the snapshots that come while
// one is read only the newest is read). `toRecords` must touch nothing of
// the UI thread. A row that cannot be read arrives as the stream's error.
template <class Table, class F>
auto watchRecordsOnWorker(const Database& db, const Table& table, const RowQuery& query, F toRecords) {
  auto statement = detail::selectStatement(table, query);
  return mapOnWorker(
      db.watch(std::move(statement.sql), std::move(statement.args), QStringList(table.sqlName())),
      [toRecords](const QList<ResultRow>& rows) { return toRecords(detail::mapRows<typename Table::Row>(rows, {})); });
}

}  // namespace qv
