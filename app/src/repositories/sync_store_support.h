#pragma once

// What the three sync stores share: the pending-row reads, the sync base as
// stored JSON, the comparison of field maps and the loops of the merged
// writes, over any of the three synced tables. UI thread.

#include "core/clock.h"
#include "core/plain_value.h"
#include "db/tables/condition.h"
#include "db/tables/table_operations.h"
#include "repositories/database_binding.h"
#include "repositories/entity_sync_store.h"
#include "repositories/record_lists.h"
#include "repositories/row_reads.h"
#include "repositories/sql_batch.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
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

// Work a batch write does on the UI thread before it lets the event loop
// turn.
inline constexpr std::chrono::milliseconds kBatchSliceBudget{8};
// Rows a batch write reads a statement: each read's rows are made on the UI
// thread in one go, so a chunk of big rows must stay short.
inline constexpr qsizetype kBatchReadChunk = 150;

// The states of the rows with the listed ids, kBatchReadChunk ids per
// statement in one read transaction, yielding to the event loop every
// kBatchSliceBudget; [] without a statement for []. `toState` may throw for
// a row it cannot read, failing the whole read.
template <class Table, class ToState>
QCoro::Task<QList<std::invoke_result_t<ToState&, const typename Table::Row&>>> statesIn(DatabaseBinding binding,
                                                                                        const Table& table,
                                                                                        QStringList ids,
                                                                                        ToState toState) {
  using State = std::invoke_result_t<ToState&, const typename Table::Row&>;
  if (ids.isEmpty()) co_return QList<State>();
  auto reads =
      binding.transaction([&table, ids = std::move(ids), toState](DatabaseBinding tx) -> QCoro::Task<QList<State>> {
        QList<State> states;
        states.reserve(ids.size());
        QElapsedTimer slice;
        slice.start();
        for (qsizetype from = 0; from < ids.size(); from += kBatchReadChunk) {
          if (slice.elapsed() >= kBatchSliceBudget.count()) {
            auto turning = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await turning;
            slice.restart();
          }
          auto rows = selectRows(tx.executor(), table, RowQuery{table.id.isIn(ids.mid(from, kBatchReadChunk))});
          for (const auto& row : co_await rows) states.push_back(toState(row));
        }
        co_return states;
      });
  co_return co_await reads;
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

// Applies merged writes in list order inside one transaction and gives the
// ids of the refused ones; any error rolls back every write. [] gives the
// empty set without a statement.
//
// `rowOf(tx, bandId, write, previous)` gives the row the write stores, or
// nullopt to refuse it; `previous` is the row as it stands at that point
// of the batch. The rows are read up front, kBatchReadChunk ids a
// statement, and each upsert is sent without waiting for the one before
// (the worker runs them in order), so a batch costs a few round trips to
// the worker instead of two or three per row; an id met again is read again, after
// the writes before it. The loop yields to the event loop every
// kBatchSliceBudget.
template <class Table, class RowOf>
QCoro::Task<QSet<QString>> applyAll(DatabaseBinding binding, const Table& table, QString bandId,
                                    QList<MergedWrite> writes, RowOf rowOf) {
  if (writes.isEmpty()) co_return QSet<QString>();
  auto batch = binding.transaction([&table, bandId = std::move(bandId), writes = std::move(writes),
                                    rowOf](DatabaseBinding tx) -> QCoro::Task<QSet<QString>> {
    using Row = typename Table::Row;
    QStringList ids;
    ids.reserve(writes.size());
    for (const MergedWrite& write : writes) ids << write.id;
    std::vector<QCoro::Task<QList<Row>>> reads;
    for (qsizetype from = 0; from < ids.size(); from += kBatchReadChunk) {
      reads.push_back(selectRows(tx.executor(), table, RowQuery{table.id.isIn(ids.mid(from, kBatchReadChunk))}));
    }
    QHash<QString, Row> stored;
    std::exception_ptr failure;
    for (auto& read : reads) {
      try {
        const QList<Row> rows = co_await read;
        for (const Row& row : rows) stored.insert(row.id, row);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);

    QSet<QString> refused;
    QSet<QString> written;
    std::vector<QCoro::Task<StatementResult>> sent;
    sent.reserve(writes.size());
    QElapsedTimer slice;
    slice.start();
    try {
      for (const MergedWrite& write : writes) {
        if (slice.elapsed() >= kBatchSliceBudget.count()) {
          auto turning = QCoro::sleepFor(std::chrono::milliseconds(0));
          co_await turning;
          slice.restart();
        }
        std::optional<Row> previous;
        if (written.contains(write.id)) {
          auto again = selectOne(tx.executor(), table, table.id.equals(write.id));
          previous = co_await again;
        } else if (const auto found = stored.constFind(write.id); found != stored.constEnd()) {
          previous = *found;
        }
        std::optional<typename Table::Companion> row = rowOf(tx, bandId, write, previous);
        if (!row) {
          refused.insert(write.id);
          continue;
        }
        sent.push_back(upsertRow(tx.executor(), table, *row));
        written.insert(write.id);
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

// One merged write in a transaction of its own; false when refused.
template <class Table, class RowOf>
QCoro::Task<bool> applyAlone(DatabaseBinding binding, const Table& table, QString bandId, MergedWrite write,
                             RowOf rowOf) {
  auto single = binding.transaction(
      [&table, bandId = std::move(bandId), write = std::move(write), rowOf](DatabaseBinding tx) -> QCoro::Task<bool> {
        auto read = selectOne(tx.executor(), table, table.id.equals(write.id));
        const std::optional<typename Table::Row> previous = co_await read;
        const std::optional<typename Table::Companion> row = rowOf(tx, bandId, write, previous);
        if (!row) co_return false;
        auto upsert = upsertRow(tx.executor(), table, *row);
        co_await upsert;
        co_return true;
      });
  co_return co_await single;
}

}  // namespace qv::sync_store
