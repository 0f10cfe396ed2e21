#pragma once

#include <QList>
#include <optional>
#include <type_traits>

namespace qv {

// The rows of one read made records, in order, by `toRecord` (which may
// throw for a row it cannot read, failing the whole read). Any thread.
template <class Row, class F>
auto recordsFrom(const QList<Row>& rows, F toRecord) -> QList<std::invoke_result_t<F&, const Row&>> {
  QList<std::invoke_result_t<F&, const Row&>> records;
  records.reserve(rows.size());
  for (const Row& row : rows) records.push_back(toRecord(row));
  return records;
}

// The first row made a record, absent when there is none (a key lookup).
template <class Row, class F>
auto firstRecordFrom(const QList<Row>& rows, F toRecord) -> std::optional<std::invoke_result_t<F&, const Row&>> {
  if (rows.isEmpty()) return std::nullopt;
  return toRecord(rows.front());
}

}  // namespace qv
