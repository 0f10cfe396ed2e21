/*
 * Builds live single-value queries: one helper watches an aggregate over a table, another picks
 * the value out of the result, and the two public functions turn it into a count or a time.
 */
#include "repositories/live_aggregates.h"

#include "db/tables/field_codec.h"
#include "db/upsert_sql.h"

namespace qv {
namespace {

Stream<QList<ResultRow>> watchAggregate(const Database& database, const TableDefinition& table, const QString& term,
                                        const Condition& where) {
  // `term` goes into the SQL text as it is, while the condition's values travel as arguments. The
  // alias must stay "value", the name aggregateOf looks up.
  return database.watch(
      QStringLiteral("SELECT %1 AS value FROM %2 WHERE %3").arg(term, quoteIdentifier(table.sqlName()), where.sql()),
      where.args(), QStringList(table.sqlName()));
}

// MAX over no rows still yields one row, holding NULL, so both that and an empty result become
// nullptr. The pointer is valid only while `rows` lives.
const SqlValue* aggregateOf(const QList<ResultRow>& rows) {
  if (rows.isEmpty()) return nullptr;
  const SqlValue* value = rows.front().get(QStringLiteral("value"));
  return (value && !value->isNull()) ? value : nullptr;
}

}  // namespace

Stream<qint64> watchRowCount(const Database& database, const TableDefinition& table, const Column& counted,
                             const Condition& where) {
  return watchAggregate(database, table, QStringLiteral("COUNT(%1)").arg(counted.qualifiedSql()), where)
      .map([](const QList<ResultRow>& rows) -> qint64 {
        const SqlValue* count = aggregateOf(rows);
        return count ? count->toInt() : 0;
      });
}

Stream<std::optional<QDateTime>> watchLatestTime(const Database& database, const TableDefinition& table,
                                                 const Column& stamped, const Condition& where) {
  return watchAggregate(database, table, QStringLiteral("MAX(%1)").arg(stamped.qualifiedSql()), where)
      .map([stamped](const QList<ResultRow>& rows) -> std::optional<QDateTime> {
        // `stamped` is captured by copy because this function runs long after watchLatestTime has
        // returned.
        const SqlValue* latest = aggregateOf(rows);
        if (!latest) return std::nullopt;
        return FieldCodec<QDateTime>::decode(*latest, stamped);
      })
      .distinct();
}

}  // namespace qv
