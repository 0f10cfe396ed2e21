#include "repositories/song_sync_store.h"

#include "core/errors.h"
#include "db/tables/library_tables.h"
#include "records/song_fields.h"
#include "repositories/band_rows.h"
#include "repositories/live_aggregates.h"
#include "repositories/song_records.h"
#include "repositories/sync_store_support.h"

#include <QMutex>
#include <memory>
#include <utility>

namespace qv {
namespace {

using namespace sync_store;

// The "tagColors" of a song's fields, from the stored colour text read
// against the base: stored colours are the value as they are; none stored
// is no value while the server had none, a local clearing ("{}") while it
// had some, and no change for any other base value.
Value tagColorsField(const QString& stored, const std::optional<ValueMap>& base) {
  if (stored != u"{}") return Value(stored);
  const Value* based = base ? base->get(QStringLiteral("tagColors")) : nullptr;
  if (!based || based->isNull()) return Value();
  if (based->isString()) return Value(stored);
  return *based;
}

SongSyncState songState(const SongData& row) {
  SongSyncState state{
      .entity = songFromRow(row), .base = decodeSyncBase(row.id, row.syncBaseJson), .pendingSync = row.pendingSync};
  state.fields = songToFields(state.entity);
  // The art revision is the artwork sync's to change, never a local edit.
  if (const Value* artRev = state.base ? state.base->get(QStringLiteral("artRev")) : nullptr) {
    state.fields.set(QStringLiteral("artRev"), *artRev);
  }
  state.fields.set(QStringLiteral("tagColors"), tagColorsField(row.tagColorsJson, state.base));
  return state;
}

std::optional<qint64> artRevOf(const QString& songId, const Value& value) {
  if (value.isNull()) return std::nullopt;
  if (!value.isInt()) throw FormatError(QStringLiteral("The merged artRev of song %1 is no integer").arg(songId));
  return value.toInt();
}

// The row of a merged song, stored as the merge made it. Two columns differ
// from songToRow on purpose: the colours are the merged text itself, not
// re-encoded, and art_rev is left unset: only a merge that carries "artRev"
// writes it.
SongsCompanion mergedRow(const Song& song, const MergedWrite& write, const std::optional<SongData>& previous,
                         const QDateTime& now) {
  const Value* tagColors = write.fields.get(QStringLiteral("tagColors"));
  SongData row = songToRow(song);
  row.tagColorsJson = tagColors && tagColors->isString() ? tagColors->toString() : QStringLiteral("{}");
  row.pendingSync = write.pendingSync;
  row.syncBaseJson = encodeSyncBase(write.base);
  row.syncedAt =
      syncTimeOf(song.deleted && previous && previous->deleted, previous ? previous->syncedAt : std::nullopt, now);
  SongsCompanion changes = row.toCompanion();
  changes.artRev = Slot<std::optional<qint64>>();
  return changes;
}

// What the writes of one call did that the artwork hooks must hear of, and
// the hooks themselves (copies, so the store may be gone by then).
struct SyncedSongs {
  ArtSyncHook onArtRevChanged;
  ArtSyncHook onSongsSynced;
  QSet<QString> artChanged;
  QSet<QString> synced;
  bool queued = false;
  // A batch's parts are made on several workers at once.
  QMutex noting;

  void note(QSet<QString>& ids, const QString& id) {
    const QMutexLocker locked(&noting);
    ids.insert(id);
  }
};

std::shared_ptr<SyncedSongs> oneCall(const ArtSyncHook& onArtRevChanged, const ArtSyncHook& onSongsSynced) {
  auto noted = std::make_shared<SyncedSongs>();
  noted->onArtRevChanged = onArtRevChanged;
  noted->onSongsSynced = onSongsSynced;
  return noted;
}

// The hooks of what the call noted, art first.
QCoro::Task<> announce(std::shared_ptr<SyncedSongs> noted) {
  if (!noted->artChanged.isEmpty()) noted->onArtRevChanged.call();
  if (!noted->synced.isEmpty()) noted->onSongsSynced.call();
  co_return;
}

// Queues the call's hooks once on its own transaction `tx`: they run after
// the outermost commit, so a bound store's hooks wait for the transaction
// it joined and are dropped with any rollback around them.
void announceAfterCommit(const DatabaseBinding& tx, const std::shared_ptr<SyncedSongs>& noted) {
  if (std::exchange(noted->queued, true)) return;
  tx.afterCommit([noted] { return announce(noted); });
}

// The row a merged song write stores, or nullopt when the row no longer
// shows the fields the merge expected; notes what the hooks must hear of.
// Runs on a worker for a batch: the notes are read only after the commit.
std::optional<SongsCompanion> songWrite(const QString& bandId, const MergedWrite& write,
                                        const std::optional<SongData>& previous, const QDateTime& now,
                                        SyncedSongs& noted) {
  const std::optional<ValueMap> current = previous ? std::optional(songState(*previous).fields) : std::nullopt;
  if (!sameFields(current, write.expectedLocal)) return std::nullopt;

  const Song song = songFromFields(write.id, bandId, write.fields);
  SongsCompanion changes = mergedRow(song, write, previous, now);
  if (!previous || !previous->syncBaseJson || (previous->pendingSync && !write.pendingSync)) {
    noted.note(noted.synced, write.id);
  }
  if (const Value* merged = write.fields.get(QStringLiteral("artRev"))) {
    changes.artRev = artRevOf(write.id, *merged);
    if (previous ? previous->artRev != changes.artRev.value() : changes.artRev.value().has_value()) {
      noted.note(noted.artChanged, write.id);
    }
  }
  return changes;
}

// Binds the call's notes to songWrite for the batch loops.
auto songWrites(const std::shared_ptr<SyncedSongs>& noted) {
  return [noted](const QString& bandId, const MergedWrite& write, const std::optional<SongData>& previous,
                 const QDateTime& now) { return songWrite(bandId, write, previous, now, *noted); };
}

// Queues the call's hooks on the transaction the call opened.
auto announcing(const std::shared_ptr<SyncedSongs>& noted) {
  return [noted](const DatabaseBinding& tx) { announceAfterCommit(tx, noted); };
}

QCoro::Task<> confirmSong(DatabaseBinding binding, QString id, ValueMap pushed, std::shared_ptr<SyncedSongs> noted) {
  auto confirming = confirmRow(
      binding, songs(), id, std::move(pushed), [](const SongData& row) { return songState(row).fields; }, true,
      [id, noted](const DatabaseBinding& tx) {
        noted->synced.insert(id);
        announceAfterCommit(tx, noted);
      });
  co_await confirming;
}

}  // namespace

DriftSongSyncStore::DriftSongSyncStore(DatabaseBinding binding, SyncOwnerSource syncOwner)
    : binding_(binding), syncOwner_(syncOwner), songs_(std::move(binding), std::move(syncOwner)) {}

DriftSongSyncStore DriftSongSyncStore::boundTo(DatabaseBinding binding) const {
  DriftSongSyncStore bound(std::move(binding), syncOwner_);
  bound.onArtRevChanged = onArtRevChanged;
  bound.onSongsSynced = onSongsSynced;
  return bound;
}

Stream<qint64> DriftSongSyncStore::watchDirtyCount(QString bandId) const {
  return watchRowCount(binding_.database(), songs(), songs().id.column(), pendingRowsOf(songs(), bandId));
}

QCoro::Task<QStringList> DriftSongSyncStore::dirtyIds(QString bandId) const {
  return selectIds(binding_.executor(), songs(), songs().id.column(), pendingRowsOf(songs(), bandId),
                   songs().updatedAt.ascending());
}

QCoro::Task<QList<SongSyncState>> DriftSongSyncStore::dirtyRows(QString bandId) const {
  return pendingStates(binding_.executor(), songs(), pendingRowsOf(songs(), bandId), songState);
}

QCoro::Task<QList<SongSyncState>> DriftSongSyncStore::statesOf(QStringList ids) const {
  return statesIn(binding_, songs(), std::move(ids), songState);
}

QCoro::Task<std::optional<SongSyncState>> DriftSongSyncStore::stateOf(QString id) const {
  auto read = selectOne(binding_.executor(), songs(), songs().id.equals(id));
  const std::optional<SongData> row = co_await read;
  if (!row) co_return std::nullopt;
  co_return songState(*row);
}

QCoro::Task<QSet<QString>> DriftSongSyncStore::applyMergedBatch(QString bandId, QList<MergedWrite> writes) const {
  const std::shared_ptr<SyncedSongs> noted = oneCall(onArtRevChanged, onSongsSynced);
  return applyAll(binding_, songs(), std::move(bandId), std::move(writes), songWrites(noted), announcing(noted));
}

QCoro::Task<bool> DriftSongSyncStore::applyMerged(QString bandId, MergedWrite write) const {
  const std::shared_ptr<SyncedSongs> noted = oneCall(onArtRevChanged, onSongsSynced);
  return applyAlone(binding_, songs(), std::move(bandId), std::move(write), songWrites(noted), announcing(noted));
}

QCoro::Task<> DriftSongSyncStore::confirmPushed(QString id, ValueMap pushed) const {
  return confirmSong(binding_, std::move(id), std::move(pushed), oneCall(onArtRevChanged, onSongsSynced));
}

QCoro::Task<qint64> DriftSongSyncStore::restampDirty(QString id, QDateTime at) const {
  return restampPending(binding_.executor(), songs(), id, at);
}

QCoro::Task<> DriftSongSyncStore::purge(QString id) const { return songs_.purge(std::move(id)); }

}  // namespace qv
