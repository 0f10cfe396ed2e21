/*
 * Reads and writes the sync side of the notes table by handing shared store helpers three things:
 * the table, a condition, and functions that know how a note row looks. Reads turn rows into sync
 * states through noteState, while merged writes go through noteWrite, which compares the stored
 * fields with the expected ones before it builds a new row. The live sync owner narrows the
 * pending queries and is asked for afresh in each call that needs it.
 */
#include "repositories/note_sync_store.h"

#include "db/tables/library_tables.h"
#include "records/note_fields.h"
#include "repositories/band_rows.h"
#include "repositories/live_aggregates.h"
#include "repositories/note_repository.h"
#include "repositories/sync_store_support.h"

namespace qv {
namespace {

using namespace sync_store;

// The band's notes that this device may push: while someone owns live
// sync, only that user's.
Condition pushableOf(const QString& bandId, const std::optional<QString>& owner) {
  const NotesTable& t = notes();
  const Condition pending = t.bandId.equals(bandId) && t.pendingSync.equals(true);
  // With an owner "u1", a pending note of "u2" is left out and keeps its flag; without an owner
  // both notes match.
  return owner ? pending && t.memberId.equals(*owner) : pending;
}

ValueMap noteFields(const NoteData& row) { return noteToFields(noteFromRow(row)); }

NoteSyncState noteState(const NoteData& row) {
  NoteSyncState state{
      .entity = noteFromRow(row), .base = decodeSyncBase(row.id, row.syncBaseJson), .pendingSync = row.pendingSync};
  // Built from the decoded entity rather than through noteFields, so the row is decoded once.
  state.fields = noteToFields(state.entity);
  return state;
}

// The row a merged note write stores, or nullopt when the row no longer
// shows the fields the merge expected. Runs on a worker for a batch.
std::optional<NotesCompanion> noteWrite(const QString& bandId, const MergedWrite& write,
                                        const std::optional<NoteData>& previous, const QDateTime& now) {
  // No stored row gives nullopt, not an empty map, so a missing note and a note with fields stay
  // distinct in the comparison.
  const std::optional<ValueMap> current = previous ? std::optional(noteFields(*previous)) : std::nullopt;
  // Guards an edit made between the merge's read and this write: if the merge expected title "A"
  // and the row now says "B", nothing is stored and the edit survives.
  if (!sameFields(current, write.expectedLocal)) return std::nullopt;

  NoteData row = noteToRow(noteFromFields(write.id, bandId, write.fields));
  row.pendingSync = write.pendingSync;
  // The time comes in as an argument, as all other input does, so the function needs no state of
  // the store when it runs on a worker.
  row.syncedAt = now;
  // Stores the base beside the merged fields; noteState decodes it again as the state's base.
  row.syncBaseJson = encodeSyncBase(write.base);
  return row.toCompanion();
}

}  // namespace

DriftNoteSyncStore::DriftNoteSyncStore(DatabaseBinding binding, SyncOwnerSource syncOwner)
    : binding_(std::move(binding)), syncOwner_(std::move(syncOwner)) {}

Stream<qint64> DriftNoteSyncStore::watchDirtyCount(QString bandId) const {
  // The owner is read once, at this call, and becomes part of the condition: a stream already open
  // goes on counting for that owner.
  return watchRowCount(binding_.database(), notes(), notes().id.column(), pushableOf(bandId, syncOwner_()));
}

QCoro::Task<QStringList> DriftNoteSyncStore::dirtyIds(QString bandId) const {
  // The ids come with the oldest updatedAt first, under the same condition as the dirty count.
  return selectIds(binding_.executor(), notes(), notes().id.column(), pushableOf(bandId, syncOwner_()),
                   notes().updatedAt.ascending());
}

QCoro::Task<QList<NoteSyncState>> DriftNoteSyncStore::statesOf(QStringList ids) const {
  return statesIn(binding_, notes(), std::move(ids), noteState);
}

QCoro::Task<std::optional<NoteSyncState>> DriftNoteSyncStore::stateOf(QString id) const {
  auto read = selectOne(binding_.executor(), notes(), notes().id.equals(id));
  const std::optional<NoteData> row = co_await read;
  // A missing note is a normal answer here, not an error.
  if (!row) co_return std::nullopt;
  co_return noteState(*row);
}

QCoro::Task<QSet<QString>> DriftNoteSyncStore::applyMergedBatch(QString bandId, QList<MergedWrite> writes) const {
  // Shares noteWrite with applyMerged, so a batch and a single write follow the same rule for
  // refusing a changed row.
  return applyAll(binding_, notes(), std::move(bandId), std::move(writes), noteWrite);
}

QCoro::Task<bool> DriftNoteSyncStore::applyMerged(QString bandId, MergedWrite write) const {
  return applyAlone(binding_, notes(), std::move(bandId), std::move(write), noteWrite);
}

QCoro::Task<> DriftNoteSyncStore::confirmPushed(QString id, ValueMap pushed) const {
  // noteFields puts the stored row into the same form as `pushed`, a field map.
  auto confirming = confirmRow(binding_, notes(), std::move(id), std::move(pushed), noteFields, false);
  co_await confirming;
}

QCoro::Task<qint64> DriftNoteSyncStore::restampDirty(QString id, QDateTime at) const {
  return restampPending(binding_.executor(), notes(), id, at);
}

QCoro::Task<qint64> DriftNoteSyncStore::purge(QString id) const {
  return deleteRows(binding_.executor(), notes(), notes().id.equals(id));
}

QCoro::Task<QStringList> DriftNoteSyncStore::cachedBandNoteIds(QString bandId) const {
  const std::optional<QString> owner = syncOwner_();
  // Without an owner there is no telling whose notes are the others', so no query is made.
  if (!owner) co_return QStringList();
  const NotesTable& t = notes();
  // The opposite member test to pushableOf, so for one owner these ids never overlap with
  // dirtyIds. The pending flag plays no part here.
  const Condition others =
      t.bandId.equals(bandId) && t.visibility.equals(NoteVisibility::Band) && t.memberId.notEquals(*owner);
  auto read = selectIds(binding_.executor(), t, t.id.column(), others);
  co_return co_await read;
}

}  // namespace qv
