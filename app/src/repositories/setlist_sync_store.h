#pragma once

#include "repositories/database_binding.h"
#include "repositories/entity_sync_store.h"
#include "repositories/setlist_repository.h"

namespace qv {

// The sync store of setlists ("setlists"): the song store's rules without
// art revisions or hooks. Comparing and confirming never decode the stored
// base, so a setlist with a damaged base still takes both. Holds its
// binding and a setlist repository of its own (the purge).
class DriftSetlistSyncStore final : public EntitySyncStore<SetlistSyncState> {
 public:
  explicit DriftSetlistSyncStore(DatabaseBinding binding);

  Stream<qint64> watchDirtyCount(QString bandId) const override;
  QCoro::Task<QStringList> dirtyIds(QString bandId) const override;
  // The states of the band's pending rows, oldest update first.
  QCoro::Task<QList<SetlistSyncState>> dirtyRows(QString bandId) const;
  QCoro::Task<QList<SetlistSyncState>> statesOf(QStringList ids) const override;
  QCoro::Task<std::optional<SetlistSyncState>> stateOf(QString id) const override;
  QCoro::Task<QSet<QString>> applyMergedBatch(QString bandId, QList<MergedWrite> writes) const override;
  QCoro::Task<bool> applyMerged(QString bandId, MergedWrite write) const override;
  QCoro::Task<> confirmPushed(QString id, ValueMap pushed) const override;
  QCoro::Task<qint64> restampDirty(QString id, QDateTime at) const override;
  // The setlist repository's purge (with its purge receipt).
  QCoro::Task<> purge(QString id) const override;

 private:
  DatabaseBinding binding_;
  DriftSetlistRepository setlists_;
};

}  // namespace qv
