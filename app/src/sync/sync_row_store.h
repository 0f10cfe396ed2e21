/*
 * Lets one engine work over stores of different entity types by hiding the type behind a virtual
 * interface. syncRowsOf() wraps a typed store in an adapter, and the type parameters end there.
 * Reads turn the store's states into plain SyncRow values, while writes pass on as they are, keyed
 * by row or band id. The adapter keeps no rows of its own, so each call goes to the store.
 */
#pragma once

// The one row shape the sync engine works on, over any of the three entity
// sync stores: the engine never reads the entity, only the cloud field map,
// the merge base and the pending flag.

#include "core/plain_value.h"
#include "core/stream.h"
#include "repositories/entity_sync_store.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qv {

// A detached value: changing it does not touch the store. A base of nullopt is distinct from an
// empty map.
struct SyncRow {
  QString id{};
  ValueMap fields{};
  std::optional<ValueMap> base{};
  bool pendingSync = false;
};

// UI thread. The store's failures reach the caller unchanged.
class SyncRowStore {
 public:
  virtual ~SyncRowStore() = default;
  virtual Stream<qint64> watchDirtyCount(QString bandId) const = 0;
  virtual QCoro::Task<QStringList> dirtyIds(QString bandId) const = 0;
  // Match the result to the request by SyncRow::id, as the sweep does, and not by position.
  virtual QCoro::Task<QList<SyncRow>> statesOf(QStringList ids) const = 0;
  virtual QCoro::Task<std::optional<SyncRow>> stateOf(QString id) const = 0;
  virtual QCoro::Task<QSet<QString>> applyMergedBatch(QString bandId, QList<MergedWrite> writes) const = 0;
  virtual QCoro::Task<bool> applyMerged(QString bandId, MergedWrite write) const = 0;
  virtual QCoro::Task<> confirmPushed(QString id, ValueMap pushed) const = 0;
  virtual QCoro::Task<qint64> restampDirty(QString id, QDateTime at) const = 0;
  virtual QCoro::Task<> purge(QString id) const = 0;
};

namespace sync_row_detail {

// Works for any State with an id() method and the members fields, base and pendingSync.
template <class State>
SyncRow rowOf(const State& state) {
  return SyncRow{.id = state.id(), .fields = state.fields, .base = state.base, .pendingSync = state.pendingSync};
}

template <class State, class Purged>
class EntitySyncRowStore final : public SyncRowStore {
 public:
  explicit EntitySyncRowStore(const EntitySyncStore<State, Purged>& store) : store_(store) {}

  Stream<qint64> watchDirtyCount(QString bandId) const override { return store_.watchDirtyCount(bandId); }
  QCoro::Task<QStringList> dirtyIds(QString bandId) const override { return store_.dirtyIds(std::move(bandId)); }
  // A coroutine and not a plain forward, because the states can be converted only once they have
  // arrived. Rows keep the order in which the store returned them.
  QCoro::Task<QList<SyncRow>> statesOf(QStringList ids) const override {
    const QList<State> states = co_await store_.statesOf(std::move(ids));
    QList<SyncRow> rows;
    rows.reserve(states.size());
    for (const State& state : states) rows.push_back(rowOf(state));
    co_return rows;
  }
  QCoro::Task<std::optional<SyncRow>> stateOf(QString id) const override {
    const std::optional<State> state = co_await store_.stateOf(std::move(id));
    std::optional<SyncRow> row;
    if (state) row = rowOf(*state);
    // Still nullopt when the store has no such row.
    co_return row;
  }
  QCoro::Task<QSet<QString>> applyMergedBatch(QString bandId, QList<MergedWrite> writes) const override {
    return store_.applyMergedBatch(std::move(bandId), std::move(writes));
  }
  QCoro::Task<bool> applyMerged(QString bandId, MergedWrite write) const override {
    return store_.applyMerged(std::move(bandId), std::move(write));
  }
  QCoro::Task<> confirmPushed(QString id, ValueMap pushed) const override {
    return store_.confirmPushed(std::move(id), std::move(pushed));
  }
  QCoro::Task<qint64> restampDirty(QString id, QDateTime at) const override {
    return store_.restampDirty(std::move(id), std::move(at));
  }
  // Awaited and not returned, so that whatever the typed purge yields is dropped and stays out of
  // the shared interface.
  QCoro::Task<> purge(QString id) const override { co_await store_.purge(std::move(id)); }

 private:
  const EntitySyncStore<State, Purged>& store_;
};

}  // namespace sync_row_detail

// The rows of `store`, which must outlive the adapter.
template <class State, class Purged>
std::unique_ptr<SyncRowStore> syncRowsOf(const EntitySyncStore<State, Purged>& store) {
  return std::make_unique<sync_row_detail::EntitySyncRowStore<State, Purged>>(store);
}

}  // namespace qv
