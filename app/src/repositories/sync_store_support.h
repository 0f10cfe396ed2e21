#pragma once

// What the three sync stores share: the pending-row reads, the sync base as
// stored JSON, the comparison of field maps and the loops of the merged
// writes, over any of the three synced tables. UI thread; the row mapping
// of the batch reads and writes runs on workers.

#include "core/clock.h"
#include "core/plain_value.h"
#include "core/worker_run.h"
#include "db/tables/condition.h"
#include "db/tables/table_errors.h"
#include "db/tables/table_operations.h"
#include "db/upsert_sql.h"
#include "repositories/database_binding.h"
#include "repositories/entity_sync_store.h"
#include "repositories/record_lists.h"
#include "repositories/row_reads.h"
#include "repositories/sql_batch.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv::sync_store {

// The sync base stored in a row: absent for NULL; throws FormatError
// naming the row when the text is not a JSON object.
std::optional<ValueMap> decodeSyncBase(const QString& rowId, const std::optional<QString>& json);
QString encodeSyncBase(const ValueMap& base);

// Deep equality of two field maps (members whatever their order, lists in
// order, nested); absent equals only absent.
bool sameFields(const std::optional<ValueMap>& one, const std::optional<ValueMap>& other);

// The sync time a write gives a row: a deleted row keeps the one it has,
// so that its cloud trash age counts from the deletion; else `now`.
QDateTime syncTimeOf(bool deleted, const std::optional<QDateTime>& kept, const QDateTime& now);

// The id column alone of the rows matching `where`, in `order` when given.
QCoro::Task<QStringList> selectIds(const QueryExecutor& on, const TableDefinition& table, const Column& id,
                                   const Condition& where, const std::optional<Ordering>& order = std::nullopt);

// Rows a batch write or a state read reads a statement. The rows become
// records on a worker, so the UI thread only hands the statements over.
inline constexpr qsizetype kBatchReadChunk = kSqlIdChunkSize;
// Writes of a batch mapped to rows by one worker job: the parts are made
// side by side on the pool, and the database starts on the first while the
// others are still being made.
inline constexpr qsizetype kBatchMapChunk = 250;

namespace detail {

// Awaits every task of `sent` in order and gives their values, or rethrows
// the first failure once all have ended: no statement outlives the
// transaction it was sent in.
template <class T>
QCoro::Task<QList<T>> collectEach(std::vector<QCoro::Task<T>> sent) {
  QList<T> values;
  values.reserve(static_cast<qsizetype>(sent.size()));
  std::exception_ptr failure;
  for (auto& task : sent) {
    try {
      values.push_back(co_await task);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_return values;
}

// The rows of `table` with the listed ids, read through `on`,
// kBatchReadChunk ids a statement, every statement sent before the first is
// awaited; unmapped.
template <class Table>
QCoro::Task<QList<QList<ResultRow>>> readRowsIn(const QueryExecutor& on, const Table& table, const QStringList& ids) {
  std::vector<QCoro::Task<QList<ResultRow>>> reads;
  for (qsizetype from = 0; from < ids.size(); from += kBatchReadChunk) {
    auto statement = qv::detail::selectStatement(table, RowQuery{table.id.isIn(ids.mid(from, kBatchReadChunk))});
    reads.push_back(on.select(std::move(statement.sql), std::move(statement.args)));
  }
  return collectEach(std::move(reads));
}

}  // namespace detail

// The states of the rows with the listed ids, read kBatchReadChunk ids a
// statement in one read transaction and made into states on a worker; []
// without a statement for []. `toState` runs off the UI thread, so it must
// touch nothing of it; it may throw for a row it cannot read, failing the
// whole read.
template <class Table, class ToState>
QCoro::Task<QList<std::invoke_result_t<ToState&, const typename Table::Row&>>> statesIn(DatabaseBinding binding,
                                                                                        const Table& table,
                                                                                        QStringList ids,
                                                                                        ToState toState) {
  using State = std::invoke_result_t<ToState&, const typename Table::Row&>;
  using Row = typename Table::Row;
  if (ids.isEmpty()) co_return QList<State>();
  auto reads = binding.transaction(
      [&table, ids = std::move(ids)](DatabaseBinding tx) { return detail::readRowsIn(tx.executor(), table, ids); });
  QList<QList<ResultRow>> results = co_await reads;
  auto mapping = [results = std::move(results), toState]() mutable {
    QList<State> states;
    for (const QList<ResultRow>& rows : std::as_const(results)) {
      for (const Row& row : qv::detail::mapRows<Row>(rows, {})) states.push_back(toState(row));
    }
    // Freed here, not on the UI thread.
    results = {};
    return states;
  };
  QFuture<QList<State>> mapped = runOnWorker(std::move(mapping));
  co_return co_await mapped;
}

// The states of the `pending` rows, oldest `updatedAt` first.
template <class Table, class ToState>
QCoro::Task<QList<std::invoke_result_t<ToState&, const typename Table::Row&>>> pendingStates(const QueryExecutor& on,
                                                                                             const Table& table,
                                                                                             Condition pending,
                                                                                             ToState toState) {
  auto read = selectRows(on, table, RowQuery{std::move(pending), {table.updatedAt.ascending()}});
  const QList<typename Table::Row> rows = co_await read;
  co_return recordsFrom(rows, toState);
}

// Confirms a push of `pushed` to the row `id` in a transaction of its own:
// only pending_sync, synced_at and sync_base_json change. A pending row
// stays pending when `fieldsOf(row)` (its current fields) differ from
// `pushed`; the sync time is now, or what syncTimeOf keeps when
// `keepsDeletedSyncTime`. Gives false, writing nothing, without a row.
// `confirmed`, when set, is given the transaction once the row is written.
template <class Table, class FieldsOf>
QCoro::Task<bool> confirmRow(DatabaseBinding binding, const Table& table, QString id, ValueMap pushed,
                             FieldsOf fieldsOf, bool keepsDeletedSyncTime,
                             std::function<void(const DatabaseBinding&)> confirmed = {}) {
  auto confirming = binding.transaction([&table, id = std::move(id), pushed = std::move(pushed), fieldsOf,
                                         keepsDeletedSyncTime, confirmed](DatabaseBinding tx) -> QCoro::Task<bool> {
    auto read = selectOne(tx.executor(), table, table.id.equals(id));
    const std::optional<typename Table::Row> row = co_await read;
    if (!row) co_return false;
    const QDateTime now = wholeSecondNow();
    typename Table::Companion changes;
    changes.pendingSync = row->pendingSync && !sameFields(fieldsOf(*row), pushed);
    changes.syncedAt = keepsDeletedSyncTime ? syncTimeOf(row->deleted, row->syncedAt, now) : now;
    changes.syncBaseJson = encodeSyncBase(pushed);
    auto write = updateRows(tx.executor(), table, changes, table.id.equals(id));
    co_await write;
    if (confirmed) confirmed(tx);
    co_return true;
  });
  co_return co_await confirming;
}

// Sets the update time of the row `id` while it is pending; gives how many
// rows changed.
template <class Table>
QCoro::Task<qint64> restampPending(const QueryExecutor& on, const Table& table, const QString& id,
                                   const QDateTime& at) {
  typename Table::Companion changes;
  changes.updatedAt = at;
  return updateRows(on, table, changes, table.id.equals(id) && table.pendingSync.equals(true));
}

// Awaits every task of `sent` in order, then rethrows `failure` or else the
// first failure among them. Every statement sent is awaited, also after one
// failed, so none outlives the transaction it was sent in.
template <class T>
QCoro::Task<> awaitEach(std::vector<QCoro::Task<T>> sent, std::exception_ptr failure = nullptr) {
  for (auto& task : sent) {
    try {
      co_await task;
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

namespace detail {

// The upserts of one part of a batch write, in write order: consecutive
// rows with the same columns share one statement, run once per row; and
// the ids of the refused writes.
struct BatchUpserts {
  struct Run {
    QString sql;
    QList<SqlArgs> argsEach;
  };
  std::vector<Run> runs;
  QSet<QString> refused;
};

bool sameColumnNames(const QStringList& names, const ColumnValues& columns);

// Where the slice of `writes` that starts at `from` ends: before the first
// id met a second time, which must see the row as the writes before it left
// it, and so is read again after them.
qsizetype endOfDistinctIds(const QList<MergedWrite>& writes, qsizetype from);

// A slice of a batch write whose ids are distinct: it ends before `to`,
// and `reads` select its stored rows, kBatchReadChunk ids a statement.
struct DistinctSlice {
  qsizetype to = 0;
  std::vector<qv::detail::Statement> reads;
};

// The slices of `writes`, in order; runs on a worker.
template <class Table>
std::vector<DistinctSlice> distinctSlices(const Table& table, const QList<MergedWrite>& writes) {
  std::vector<DistinctSlice> slices;
  for (qsizetype from = 0; from < writes.size();) {
    DistinctSlice slice{.to = endOfDistinctIds(writes, from), .reads = {}};
    for (qsizetype at = from; at < slice.to; at += kBatchReadChunk) {
      QStringList ids;
      for (qsizetype i = at; i < std::min(at + kBatchReadChunk, slice.to); ++i) ids << writes.at(i).id;
      slice.reads.push_back(qv::detail::selectStatement(table, RowQuery{table.id.isIn(ids)}));
    }
    from = slice.to;
    slices.push_back(std::move(slice));
  }
  return slices;
}

template <class Row>
QHash<QString, Row> rowsById(const QList<QList<ResultRow>>& reads) {
  QHash<QString, Row> byId;
  for (const QList<ResultRow>& rows : reads) {
    for (Row& row : qv::detail::mapRows<Row>(rows, {})) {
      const QString id = row.id;
      byId.insert(id, std::move(row));
    }
  }
  return byId;
}

// The rows that writes[from, to) store, validated as inserts; runs on a
// worker.
template <class Table, class RowOf>
BatchUpserts upsertsOf(const Table& table, const QHash<QString, typename Table::Row>& stored,
                       const QList<MergedWrite>& writes, qsizetype from, qsizetype to, const RowOf& rowOf,
                       const QString& bandId, const QDateTime& now) {
  BatchUpserts made;
  const QString& key = table.primaryKey().front().sqlName();
  QStringList runColumns;
  for (qsizetype i = from; i < to; ++i) {
    const MergedWrite& write = writes.at(i);
    std::optional<typename Table::Row> previous;
    if (const auto found = stored.constFind(write.id); found != stored.constEnd()) previous = *found;
    const std::optional<typename Table::Companion> row = rowOf(bandId, write, previous, now);
    if (!row) {
      made.refused.insert(write.id);
      continue;
    }
    ColumnValues columns = row->toColumns();
    if (auto problems = table.validateColumns(columns, true); !problems.isEmpty()) {
      throw InvalidDataError(row->toString(), std::move(problems));
    }
    if (made.runs.empty() || !sameColumnNames(runColumns, columns)) {
      runColumns.clear();
      for (const auto& [column, value] : columns) runColumns << column;
      made.runs.push_back({upsertSql(table.sqlName(), key, columns), {}});
    }
    SqlArgs args;
    args.reserve(columns.size());
    for (const auto& [column, value] : columns) args.push_back(value);
    made.runs.back().argsEach.push_back(std::move(args));
  }
  return made;
}

}  // namespace detail

// Applies merged writes in list order inside one transaction and gives the
// ids of the refused ones; any error rolls back every write. [] gives the
// empty set without a statement.
//
// `opened(tx)`, when given, runs on the UI thread once the transaction is
// open. `rowOf(bandId, write, previous, now)` gives the row the write
// stores, or nullopt to refuse it; `previous` is the row as it stands at
// that point of the batch and `now` the batch's time. It runs on workers,
// several parts at once, so it must touch nothing of the UI thread and
// guard what it shares.
//
// The UI thread only hands statements over: a worker cuts the batch into
// slices of distinct ids and makes their reads, kBatchReadChunk ids a
// statement; a slice's rows are read up front and mapped on a worker; its
// upserts are made kBatchMapChunk writes a part, the parts side by side on
// the pool, and each part goes to the database, in order, as one job running
// one prepared upsert per row. An id met again is read again, after the
// writes before it.
template <class Table, class RowOf>
QCoro::Task<QSet<QString>> applyAll(DatabaseBinding binding, const Table& table, QString bandId,
                                    QList<MergedWrite> writes, RowOf rowOf,
                                    std::function<void(const DatabaseBinding&)> opened = {}) {
  if (writes.isEmpty()) co_return QSet<QString>();
  auto batch = binding.transaction([&table, bandId = std::move(bandId), writes = std::move(writes), rowOf,
                                    opened](DatabaseBinding tx) -> QCoro::Task<QSet<QString>> {
    using Row = typename Table::Row;
    using Stored = QHash<QString, Row>;
    if (opened) opened(tx);
    const QDateTime now = wholeSecondNow();
    QSet<QString> refused;
    std::vector<QCoro::Task<qint64>> sent;
    std::exception_ptr failure;
    try {
      auto slicing = [&table, writes] { return detail::distinctSlices(table, writes); };
      QFuture<std::vector<detail::DistinctSlice>> sliced = runOnWorker(std::move(slicing));
      const std::vector<detail::DistinctSlice> slices = co_await sliced;
      qsizetype from = 0;
      for (const detail::DistinctSlice& slice : slices) {
        const qsizetype to = slice.to;
        std::vector<QCoro::Task<QList<ResultRow>>> reads;
        for (const qv::detail::Statement& read : slice.reads)
          reads.push_back(tx.executor().select(read.sql, read.args));
        auto reading = detail::collectEach(std::move(reads));
        QList<QList<ResultRow>> results = co_await reading;
        auto mapping = [results = std::move(results)]() mutable {
          auto byId = std::make_shared<Stored>(detail::rowsById<Row>(results));
          results = {};
          return byId;
        };
        QFuture<std::shared_ptr<Stored>> mapped = runOnWorker(std::move(mapping));
        std::shared_ptr<Stored> stored = co_await mapped;
        // The future keeps a copy of its result: let go of it, so that the
        // last slice frees the rows on the worker.
        mapped = QFuture<std::shared_ptr<Stored>>();
        // The parts are made on several workers at once and sent in order.
        std::vector<QFuture<std::shared_ptr<detail::BatchUpserts>>> making;
        for (qsizetype part = from; part < to; part += kBatchMapChunk) {
          const qsizetype end = std::min(part + kBatchMapChunk, to);
          auto make = [&table, stored, writes, part, end, rowOf, bandId, now]() mutable {
            auto made = std::make_shared<detail::BatchUpserts>(
                detail::upsertsOf(table, *stored, writes, part, end, rowOf, bandId, now));
            // The last part done frees the rows here, not on the UI thread.
            stored.reset();
            return made;
          };
          making.push_back(runOnWorker(std::move(make)));
        }
        stored.reset();
        for (QFuture<std::shared_ptr<detail::BatchUpserts>>& upserts : making) {
          const std::shared_ptr<detail::BatchUpserts> made = co_await upserts;
          refused.unite(made->refused);
          for (detail::BatchUpserts::Run& run : made->runs) {
            sent.push_back(
                tx.executor().executeEach(std::move(run.sql), std::move(run.argsEach), QStringList(table.sqlName())));
          }
        }
        from = to;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    auto settling = awaitEach(std::move(sent), failure);
    co_await settling;
    co_return refused;
  });
  co_return co_await batch;
}

// One merged write in a transaction of its own; false when refused. `rowOf`
// and `opened` as for applyAll, both run on the UI thread here.
template <class Table, class RowOf>
QCoro::Task<bool> applyAlone(DatabaseBinding binding, const Table& table, QString bandId, MergedWrite write,
                             RowOf rowOf, std::function<void(const DatabaseBinding&)> opened = {}) {
  auto single = binding.transaction([&table, bandId = std::move(bandId), write = std::move(write), rowOf,
                                     opened](DatabaseBinding tx) -> QCoro::Task<bool> {
    if (opened) opened(tx);
    auto read = selectOne(tx.executor(), table, table.id.equals(write.id));
    const std::optional<typename Table::Row> previous = co_await read;
    const std::optional<typename Table::Companion> row = rowOf(bandId, write, previous, wholeSecondNow());
    if (!row) co_return false;
    auto upsert = upsertRow(tx.executor(), table, *row);
    co_await upsert;
    co_return true;
  });
  co_return co_await single;
}

}  // namespace qv::sync_store
