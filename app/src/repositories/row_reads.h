#pragma once

#include "db/query_executor.h"
#include "db/tables/table_operations.h"

#include <qcoro/qcorotask.h>
#include <optional>

namespace qv {

namespace detail {
template <class Row>
QCoro::Task<std::optional<Row>> firstOf(QCoro::Task<QList<Row>> rows) {
  QList<Row> found = co_await std::move(rows);
  if (found.isEmpty()) co_return std::nullopt;
  co_return std::move(found.front());
}
}  // namespace detail

// The row of `table` matching `where` (a key lookup), absent when none
// does. The statement is handed over before this returns. UI thread.
template <class Table>
QCoro::Task<std::optional<typename Table::Row>> selectOne(const QueryExecutor& on, const Table& table,
                                                          Condition where) {
  return detail::firstOf(selectRows(on, table, RowQuery{std::move(where)}));
}

}  // namespace qv
