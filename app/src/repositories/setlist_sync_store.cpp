/*
 * Gives syncing its view of setlists and stores what comes back: which rows are pending, what each
 * holds beside its base, and the writes that follow a merge or a push. The shared sync_store
 * helpers do the database work, and this code hands them the setlist-specific callbacks:
 * setlistState for reading, setlistWrite for merged writes and setlistFields for confirming.
 * Purging goes to the setlist repository held beside the binding.
 */
#include "repositories/setlist_sync_store.h"

#include "db/tables/library_tables.h"
#include "records/setlist_fields.h"
#include "repositories/band_rows.h"
#include "repositories/live_aggregates.h"
#include "repositories/sync_store_support.h"

namespace qv {
namespace {

using namespace sync_store;

// The fields alone: comparing and confirming never read the base.
ValueMap setlistFields(const SetlistData& row) { return setlistToFields(setlistFromRow(row)); }

SetlistSyncState setlistState(const SetlistData& row) {
  SetlistSyncState state{
      .entity = setlistFromRow(row), .base = decodeSyncBase(row.id, row.syncBaseJson), .pendingSync = row.pendingSync};
  // The fields come from the record decoded just above, so the entries are parsed once per row.
  state.fields = setlistToFields(state.entity);
  return state;
}

// The row a merged setlist write stores, or nullopt when the row no longer
// shows the fields the merge expected. Runs on a worker for a batch.
std::optional<SetlistsCompanion> setlistWrite(const QString& bandId, const MergedWrite& write,
                                              const std::optional<SetlistData>& previous, const QDateTime& now) {
  // A missing row compares as nullopt, so a write that expects no local row is meant for an id
  // that has none. If a field is edited between the merge and this call, the fields differ and the
  // write is given up instead of overwriting the edit.
  const std::optional<ValueMap> current = previous ? std::optional(setlistFields(*previous)) : std::nullopt;
  if (!sameFields(current, write.expectedLocal)) return std::nullopt;

  const Setlist setlist = setlistFromFields(write.id, bandId, write.fields);
  SetlistData row = setlistToRow(setlist);
  row.pendingSync = write.pendingSync;
  // The first argument is true only for a row that was in the trash and stays there. A live row
  // that the merge deletes gives false, as does an id without a row.
  row.syncedAt =
      syncTimeOf(setlist.deleted && previous && previous->deleted, previous ? previous->syncedAt : std::nullopt, now);
  row.syncBaseJson = encodeSyncBase(write.base);
  return row.toCompanion();
}

}  // namespace

// Both members get the same binding, so a store bound to a running transaction also purges within
// it.
DriftSetlistSyncStore::DriftSetlistSyncStore(DatabaseBinding binding) : binding_(binding), setlists_(binding) {}

Stream<qint64> DriftSetlistSyncStore::watchDirtyCount(QString bandId) const {
  return watchRowCount(binding_.database(), setlists(), setlists().id.column(), pendingRowsOf(setlists(), bandId));
}

QCoro::Task<QStringList> DriftSetlistSyncStore::dirtyIds(QString bandId) const {
  return selectIds(binding_.executor(), setlists(), setlists().id.column(), pendingRowsOf(setlists(), bandId),
                   setlists().updatedAt.ascending());
}

QCoro::Task<QList<SetlistSyncState>> DriftSetlistSyncStore::dirtyRows(QString bandId) const {
  return pendingStates(binding_.executor(), setlists(), pendingRowsOf(setlists(), bandId), setlistState);
}

QCoro::Task<QList<SetlistSyncState>> DriftSetlistSyncStore::statesOf(QStringList ids) const {
  return statesIn(binding_, setlists(), std::move(ids), setlistState);
}

QCoro::Task<std::optional<SetlistSyncState>> DriftSetlistSyncStore::stateOf(QString id) const {
  auto read = selectOne(binding_.executor(), setlists(), setlists().id.equals(id));
  const std::optional<SetlistData> row = co_await read;
  if (!row) co_return std::nullopt;
  co_return setlistState(*row);
}

QCoro::Task<QSet<QString>> DriftSetlistSyncStore::applyMergedBatch(QString bandId, QList<MergedWrite> writes) const {
  // setlistWrite must keep to its arguments and touch no state of the store, since a batch runs it
  // on a worker.
  return applyAll(binding_, setlists(), std::move(bandId), std::move(writes), setlistWrite);
}

QCoro::Task<bool> DriftSetlistSyncStore::applyMerged(QString bandId, MergedWrite write) const {
  return applyAlone(binding_, setlists(), std::move(bandId), std::move(write), setlistWrite);
}

QCoro::Task<> DriftSetlistSyncStore::confirmPushed(QString id, ValueMap pushed) const {
  auto confirming = confirmRow(binding_, setlists(), std::move(id), std::move(pushed), setlistFields, true);
  co_await confirming;
}

QCoro::Task<qint64> DriftSetlistSyncStore::restampDirty(QString id, QDateTime at) const {
  return restampPending(binding_.executor(), setlists(), id, at);
}

QCoro::Task<> DriftSetlistSyncStore::purge(QString id) const { return setlists_.purge(std::move(id)); }

}  // namespace qv
