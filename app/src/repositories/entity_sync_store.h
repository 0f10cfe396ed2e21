#pragma once

#include "core/plain_value.h"
#include "core/stream.h"
#include "records/note.h"
#include "records/setlist.h"
#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// One stored row as band sync sees it. Immutable.
template <class Entity>
struct SyncEntityState {
  // The record, built from the row as its repository builds it.
  Entity entity{};
  // Its cloud field map; a song's carries the base's "artRev" and the
  // "tagColors" of its stored colours read against the base.
  ValueMap fields{};
  // The last server state the row was merged against or confirmed with;
  // absent while the row never was.
  std::optional<ValueMap> base{};
  bool pendingSync = false;

  const QString& id() const { return entity.id; }
};

using SongSyncState = SyncEntityState<Song>;
using SetlistSyncState = SyncEntityState<Setlist>;
using NoteSyncState = SyncEntityState<Note>;

// One merged state that band sync wants stored. Immutable.
struct MergedWrite {
  QString id{};
  // The merged cloud field map to store in the row.
  ValueMap fields{};
  // The new sync base, stored as JSON.
  ValueMap base{};
  // Whether the row still holds local changes the server lacks.
  bool pendingSync = false;
  // The row's fields as the merge read them, absent when it found no row:
  // the write happens only while the row still has exactly these fields.
  std::optional<ValueMap> expectedLocal{};
};

// What band sync needs of one synced collection (songs, setlists or notes):
// the pending rows of a band, the state of rows, merged writes that never
// overwrite a local edit made after the merge read the row, and the
// confirmation of a push. Only these stores clear the pending-sync flag.
//
// UI thread. Everything is read from the database at the time of the call.
// Each write runs in one transaction of its own, a savepoint when the store
// is bound to a running transaction. Nothing is caught: database errors and
// rows that cannot be decoded reach the caller, and nothing is repaired.
// `Purged` is what purge gives (notes: how many rows it deleted).
template <class State, class Purged = void>
class EntitySyncStore {
 public:
  virtual ~EntitySyncStore() = default;

  // The number of the band's pending rows (0 when none); runs again after
  // every commit that wrote the table.
  virtual Stream<qint64> watchDirtyCount(QString bandId) const = 0;
  // The ids of the band's pending rows, oldest update first.
  virtual QCoro::Task<QStringList> dirtyIds(QString bandId) const = 0;
  // The state of every listed id that has a row, in no particular order;
  // [] without a statement for []. Long lists are read 900 ids at a time.
  virtual QCoro::Task<QList<State>> statesOf(QStringList ids) const = 0;
  // The state of the row, absent when there is none.
  virtual QCoro::Task<std::optional<State>> stateOf(QString id) const = 0;

  // Writes the merged states in one transaction, in list order, and gives
  // the ids of the refused ones (the row's fields were not the expected
  // ones). Any error rolls back the whole batch.
  virtual QCoro::Task<QSet<QString>> applyMergedBatch(QString bandId, QList<MergedWrite> writes) const = 0;
  // One merged state in a transaction of its own: true when written, false
  // when refused.
  virtual QCoro::Task<bool> applyMerged(QString bandId, MergedWrite write) const = 0;
  // Records that the server holds `pushed`: it becomes the base, the row is
  // synced now (a deleted row keeps its sync time), and a pending row stays
  // pending only when its fields differ from `pushed`. No row, no write.
  virtual QCoro::Task<> confirmPushed(QString id, ValueMap pushed) const = 0;
  // Sets only the update time of the row while it is pending (a rejected
  // push goes to the back of the queue); gives how many rows changed.
  virtual QCoro::Task<qint64> restampDirty(QString id, QDateTime at) const = 0;
  // Removes the row for good (the server erased it).
  virtual QCoro::Task<Purged> purge(QString id) const = 0;
};

}  // namespace qv
