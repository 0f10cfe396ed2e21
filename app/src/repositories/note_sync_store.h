#pragma once

#include "repositories/database_binding.h"
#include "repositories/entity_sync_store.h"
#include "repositories/sync_owner.h"

namespace qv {

// The sync store of notes. While someone owns live sync, only the owner's
// notes are pending: other members' notes cannot be pushed from here.
class NoteSyncStore : public EntitySyncStore<NoteSyncState, qint64> {
 public:
  // The band-visibility notes of other members than the live sync owner,
  // in no order; [] at once when nobody owns live sync. The remote note
  // store looks among them for notes the server no longer has.
  virtual QCoro::Task<QStringList> cachedBandNoteIds(QString bandId) const = 0;
};

// NoteSyncStore over "notes". The owner is asked each time a query is
// built, never remembered. A note's sync time is always that of the last
// merged write or confirmation; purge deletes the row alone (no receipt)
// and gives how many rows went. Holds its binding and the owner source.
class DriftNoteSyncStore final : public NoteSyncStore {
 public:
  explicit DriftNoteSyncStore(DatabaseBinding binding, SyncOwnerSource syncOwner = liveSyncOwnerUid);

  Stream<qint64> watchDirtyCount(QString bandId) const override;
  QCoro::Task<QStringList> dirtyIds(QString bandId) const override;
  QCoro::Task<QList<NoteSyncState>> statesOf(QStringList ids) const override;
  QCoro::Task<std::optional<NoteSyncState>> stateOf(QString id) const override;
  QCoro::Task<QSet<QString>> applyMergedBatch(QString bandId, QList<MergedWrite> writes) const override;
  QCoro::Task<bool> applyMerged(QString bandId, MergedWrite write) const override;
  QCoro::Task<> confirmPushed(QString id, ValueMap pushed) const override;
  QCoro::Task<qint64> restampDirty(QString id, QDateTime at) const override;
  QCoro::Task<qint64> purge(QString id) const override;
  QCoro::Task<QStringList> cachedBandNoteIds(QString bandId) const override;

 private:
  DatabaseBinding binding_;
  SyncOwnerSource syncOwner_;
};

}  // namespace qv
