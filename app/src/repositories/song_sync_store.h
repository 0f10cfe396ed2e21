#pragma once

#include "art/art_sync_hook.h"
#include "repositories/database_binding.h"
#include "repositories/entity_sync_store.h"
#include "repositories/song_repository.h"
#include "repositories/sync_owner.h"

namespace qv {

// The sync store of songs ("songs"). A merged write stores the song as the
// server's merge gave it: nothing is normalised, limited or derived but the
// capo from the chart, and art_rev only when the fields carry "artRev".
//
// Holds its binding, a song repository of its own (the purge) and the two
// artwork hooks, both unset when made; start-up binds them once. After a
// call's transaction has committed, onArtRevChanged runs once when a merged
// write changed a song's art revision, then onSongsSynced once when a song
// became synced (new, first based, or no longer pending) or a push of a
// song was confirmed; neither runs when the call failed. Bound to a running
// transaction, the hooks wait for the outermost commit of that transaction
// and run in call order then; a rollback of the store's savepoint or of any
// enclosing transaction drops them.
class DriftSongSyncStore final : public EntitySyncStore<SongSyncState> {
 public:
  explicit DriftSongSyncStore(DatabaseBinding binding, SyncOwnerSource syncOwner = liveSyncOwnerUid);

  // The same store (owner and hooks) sending its statements to `binding`.
  DriftSongSyncStore boundTo(DatabaseBinding binding) const;

  Stream<qint64> watchDirtyCount(QString bandId) const override;
  QCoro::Task<QStringList> dirtyIds(QString bandId) const override;
  // The states of the band's pending rows, oldest update first.
  QCoro::Task<QList<SongSyncState>> dirtyRows(QString bandId) const;
  QCoro::Task<QList<SongSyncState>> statesOf(QStringList ids) const override;
  QCoro::Task<std::optional<SongSyncState>> stateOf(QString id) const override;
  QCoro::Task<QSet<QString>> applyMergedBatch(QString bandId, QList<MergedWrite> writes) const override;
  QCoro::Task<bool> applyMerged(QString bandId, MergedWrite write) const override;
  QCoro::Task<> confirmPushed(QString id, ValueMap pushed) const override;
  QCoro::Task<qint64> restampDirty(QString id, QDateTime at) const override;
  // The song repository's purge of the one id (with its purge receipt).
  QCoro::Task<> purge(QString id) const override;

  ArtSyncHook onArtRevChanged;
  ArtSyncHook onSongsSynced;

 private:
  DatabaseBinding binding_;
  SyncOwnerSource syncOwner_;
  DriftSongRepository songs_;
};

}  // namespace qv
