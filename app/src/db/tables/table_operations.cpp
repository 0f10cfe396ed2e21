/*
 * Builds parameterized SELECT, INSERT, UPDATE and DELETE statements from a table definition, and
 * adapts statement results to change counts. Column values travel as arguments beside the SQL, so
 * each builder must append them in the order of their placeholders. Just SELECT uses the alias;
 * the writes name the table by its SQL name.
 */
#include "db/tables/table_operations.h"

#include "db/upsert_sql.h"

#include <QStringList>

namespace qv::detail {
namespace {

// The table in a FROM clause, under its alias when it has one.
QString fromSql(const TableDefinition& table) {
  QString sql = quoteIdentifier(table.sqlName());
  // The selected columns are qualified by the alias, as in "s"."id", so FROM has to declare it.
  if (table.alias()) sql += QStringLiteral(" AS ") + quoteIdentifier(*table.alias());
  return sql;
}

}  // namespace

Statement selectStatement(const TableDefinition& table, const RowQuery& query) {
  Statement out{QStringLiteral("SELECT ") + table.columnsSql() + QStringLiteral(" FROM ") + fromSql(table), {}};
  // Without a condition every row is selected; without orderings the row order is left to the
  // database.
  if (query.where) {
    out.sql += QStringLiteral(" WHERE ") + query.where->sql();
    out.args = query.where->args();
  }
  if (!query.orderBy.isEmpty()) {
    QStringList terms;
    for (const auto& ordering : query.orderBy) terms << ordering.sql();
    out.sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
  }
  return out;
}

Statement insertStatement(const TableDefinition& table, const ColumnValues& values) {
  QStringList columns, placeholders;
  Statement out;
  // One pass fills columns, placeholders and arguments, keeping the three aligned.
  for (const auto& [column, value] : values) {
    columns << quoteIdentifier(column);
    placeholders << QStringLiteral("?");
    out.args.push_back(value);
  }
  out.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(quoteIdentifier(table.sqlName()), columns.join(QStringLiteral(", ")),
                     placeholders.join(QStringLiteral(", ")));
  return out;
}

Statement updateStatement(const TableDefinition& table, const ColumnValues& values, const Condition& where) {
  QStringList assignments;
  Statement out;
  for (const auto& [column, value] : values) {
    assignments << quoteIdentifier(column) + QStringLiteral(" = ?");
    out.args.push_back(value);
  }
  out.sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                .arg(quoteIdentifier(table.sqlName()), assignments.join(QStringLiteral(", ")), where.sql());
  // The condition's arguments go last because WHERE follows SET: two assignments and a
  // one-argument condition bind as value, value, condition.
  out.args += where.args();
  return out;
}

Statement deleteStatement(const TableDefinition& table, const Condition& where) {
  return {QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoteIdentifier(table.sqlName()), where.sql()), where.args()};
}

// Takes the task by value so that the coroutine frame owns it while suspended; a failure of the
// statement is rethrown by the co_await.
QCoro::Task<qint64> changesAfter(QCoro::Task<StatementResult> statement) {
  co_return (co_await std::move(statement)).changes;
}

// Gives callers an awaitable count of 0 without running a statement.
QCoro::Task<qint64> noChanges() { co_return 0; }

}  // namespace qv::detail
