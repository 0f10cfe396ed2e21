#pragma once

// The typed operations the repositories build on: rows selected (once or
// watched) and mapped through the table definition; inserts, upserts on the
// primary key, updates and deletes restricted by a condition. Each write
// reports its table to the query layer, so the watches of that table run
// again after the commit; a typed watch reads exactly its own table.
//
// Thread: the UI thread, like the query layer (`on` is the database itself
// or a transaction handle). Every argument is read before the call returns;
// the task only carries the outcome. A write refused by validation fails its
// task with InvalidDataError and runs no SQL; SQLite's refusals arrive as
// SqliteError; a row that cannot be read fails the whole query.

#include "core/stream.h"
#include "db/database.h"
#include "db/query_executor.h"
#include "db/tables/condition.h"
#include "db/tables/row_support.h"

#include <qcoro/qcorotask.h>
#include <exception>
#include <optional>

namespace qv {

// Which rows and in which order; no condition selects every row.
struct RowQuery {
  std::optional<Condition> where{};
  QList<Ordering> orderBy{};
};

namespace detail {

struct Statement {
  QString sql;
  SqlArgs args;
};

Statement selectStatement(const TableDefinition& table, const RowQuery& query);
Statement insertStatement(const TableDefinition& table, const ColumnValues& values);
Statement updateStatement(const TableDefinition& table, const ColumnValues& values, const Condition& where);
Statement deleteStatement(const TableDefinition& table, const Condition& where);

// The refusal of writing `values`, or null when validation finds nothing.
template <class Values>
std::exception_ptr refusalOf(const TableDefinition& table, const ColumnValues& columns, bool isInsert,
                             const Values& values) {
  auto problems = table.validateColumns(columns, isInsert);
  if (problems.isEmpty()) return nullptr;
  return std::make_exception_ptr(InvalidDataError(values.toString(), std::move(problems)));
}

template <class T>
QCoro::Task<T> failed(std::exception_ptr error) {
  std::rethrow_exception(error);
  co_return T{};
}

template <class R>
QCoro::Task<QList<R>> mapAfter(QCoro::Task<QList<ResultRow>> rows) {
  co_return mapRows<R>(co_await std::move(rows), {});
}

QCoro::Task<qint64> changesAfter(QCoro::Task<StatementResult> statement);
QCoro::Task<qint64> noChanges();

}  // namespace detail

// The rows of `table` that match the query, mapped to its row type.
template <class Table>
QCoro::Task<QList<typename Table::Row>> selectRows(const QueryExecutor& on, const Table& table,
                                                   const RowQuery& query = {}) {
  auto statement = detail::selectStatement(table, query);
  return detail::mapAfter<typename Table::Row>(on.select(std::move(statement.sql), std::move(statement.args)));
}

// A cold stream of the same rows: each listen runs the query, then again
// after each commit that wrote `table`. A failing run (or a row that cannot
// be read) arrives as the stream's error; the stream goes on.
template <class Table>
Stream<QList<typename Table::Row>> watchRows(const Database& db, const Table& table, const RowQuery& query = {}) {
  auto statement = detail::selectStatement(table, query);
  return db.watch(std::move(statement.sql), std::move(statement.args), QStringList(table.sqlName()))
      .map([](const QList<ResultRow>& rows) { return detail::mapRows<typename Table::Row>(rows, {}); });
}

// Inserts the given slots as a new row (absent ones take their SQL
// defaults), validated as an insert.
template <class Table>
QCoro::Task<StatementResult> insertRow(const QueryExecutor& on, const Table& table,
                                       const typename Table::Companion& values) {
  ColumnValues columns = values.toColumns();
  if (auto refusal = detail::refusalOf(table, columns, true, values)) return detail::failed<StatementResult>(refusal);
  auto statement = detail::insertStatement(table, columns);
  return on.customStatement(std::move(statement.sql), std::move(statement.args), QStringList(table.sqlName()));
}

// Inserts, or when a row with the same primary key exists updates exactly
// the given slots of it. Validated as an insert; must give the key.
template <class Table>
QCoro::Task<StatementResult> upsertRow(const QueryExecutor& on, const Table& table,
                                       const typename Table::Companion& values) {
  ColumnValues columns = values.toColumns();
  if (auto refusal = detail::refusalOf(table, columns, true, values)) return detail::failed<StatementResult>(refusal);
  return on.upsert(table.sqlName(), table.primaryKey().front().sqlName(), std::move(columns));
}

// Writes the given slots into every row matching `where`; yields how many
// rows it changed. A change set without a given slot changes nothing, runs
// no SQL and yields 0.
template <class Table>
QCoro::Task<qint64> updateRows(const QueryExecutor& on, const Table& table, const typename Table::Companion& values,
                               const Condition& where) {
  ColumnValues columns = values.toColumns();
  if (auto refusal = detail::refusalOf(table, columns, false, values)) return detail::failed<qint64>(refusal);
  if (columns.isEmpty()) return detail::noChanges();
  auto statement = detail::updateStatement(table, columns, where);
  return detail::changesAfter(
      on.customStatement(std::move(statement.sql), std::move(statement.args), QStringList(table.sqlName())));
}

// Deletes every row matching `where`; yields how many it deleted.
template <class Table>
QCoro::Task<qint64> deleteRows(const QueryExecutor& on, const Table& table, const Condition& where) {
  auto statement = detail::deleteStatement(table, where);
  return detail::changesAfter(
      on.customStatement(std::move(statement.sql), std::move(statement.args), QStringList(table.sqlName())));
}

}  // namespace qv
