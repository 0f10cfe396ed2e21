/*
 * Holds the non-template helpers behind the sync stores' reads and merged writes. The stored base
 * is decoded for comparison and merging, sameFields decides whether a row still shows what a write
 * expected, and endOfDistinctIds cuts a batch so that repeated ids are read again.
 */
#include "repositories/sync_store_support.h"

#include "core/errors.h"
#include "db/upsert_sql.h"

namespace qv::sync_store {

std::optional<ValueMap> decodeSyncBase(const QString& rowId, const std::optional<QString>& json) {
  if (!json) return std::nullopt;
  const Value base = parseJson(*json);
  if (!base.isMap()) throw FormatError(QStringLiteral("The sync base of %1 is not a JSON object").arg(rowId));
  return base.toMap();
}

QString encodeSyncBase(const ValueMap& base) { return writeJson(Value(base)); }

bool sameFields(const std::optional<ValueMap>& one, const std::optional<ValueMap>& other) {
  // An absent map differs from an empty one, so a write that expected no row is refused once one
  // exists.
  if (!one || !other) return !one && !other;
  return Value(*one) == Value(*other);
}

QDateTime syncTimeOf(bool deleted, const std::optional<QDateTime>& kept, const QDateTime& now) {
  // A deleted row with no kept time still gets `now`.
  return deleted && kept ? *kept : now;
}

QCoro::Task<QStringList> selectIds(const QueryExecutor& on, const TableDefinition& table, const Column& id,
                                   const Condition& where, const std::optional<Ordering>& order) {
  QString sql = QStringLiteral("SELECT %1 AS id FROM %2 WHERE %3")
                    .arg(id.qualifiedSql(), quoteIdentifier(table.sqlName()), where.sql());
  if (order) sql += QStringLiteral(" ORDER BY ") + order->sql();
  auto read = on.select(std::move(sql), where.args());
  const QList<ResultRow> rows = co_await read;
  QStringList ids;
  ids.reserve(rows.size());
  for (const ResultRow& row : rows) ids << row.at(QStringLiteral("id")).toText();
  co_return ids;
}

namespace detail {

// Order counts too, because a run's arguments follow its first row's column order.
bool sameColumnNames(const QStringList& names, const ColumnValues& columns) {
  if (names.size() != columns.size()) return false;
  qsizetype i = 0;
  for (const auto& [column, value] : columns) {
    if (names.at(i++) != column) return false;
  }
  return true;
}

qsizetype endOfDistinctIds(const QList<MergedWrite>& writes, qsizetype from) {
  QSet<QString> seen;
  seen.reserve(writes.size() - from);
  qsizetype at = from;
  for (; at < writes.size(); ++at) {
    // Ids a, b, a from 0 end at 2. The first id is never a repeat, so each slice advances the
    // caller's loop.
    if (seen.contains(writes.at(at).id)) break;
    seen.insert(writes.at(at).id);
  }
  return at;
}

}  // namespace detail

}  // namespace qv::sync_store
