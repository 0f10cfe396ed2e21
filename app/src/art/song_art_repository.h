#pragma once

#include "art/song_file_refs.h"
#include "core/serial_chain.h"
#include "core/stream.h"
#include "db/app_database.h"
#include "db/query_executor.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// An artwork owner or source token: an opaque object that equals nothing
// but itself (compare the pointers). Holding one keeps it from being
// mistaken for a later token.
struct ArtTokenObject {};
using ArtToken = std::shared_ptr<const ArtTokenObject>;

// The repository of the song_art rows, and the in-memory coordination of
// each song's artwork work: an owner token (renewed by every local change of
// the song's artwork), a source token, the holds taken with retain and the
// queued writes of mutate. A worker that captured a token and later finds
// isCurrent or isSource false knows the song's artwork changed (or was
// purged) meanwhile and discards its result.
//
// Exactly one instance per database, given by of(): the aggregate, the
// artwork sync and the purge and re-home code share its tokens. A song's
// tokens are forgotten once it has neither holds nor queued writes; the
// next retain, source or invalidate makes fresh ones.
//
// UI thread only (plain maps, no locks). Must not be used once its
// database is destroyed.
class DriftSongArtRepository : public std::enable_shared_from_this<DriftSongArtRepository> {
 public:
  // The database's instance, made on the first request and kept by the
  // database until it is destroyed: every call for the same database gives
  // the same object, with its tokens and holds, also after every other
  // pointer to it was dropped.
  static std::shared_ptr<DriftSongArtRepository> of(AppDatabase& database);

  DriftSongArtRepository(const DriftSongArtRepository&) = delete;
  DriftSongArtRepository& operator=(const DriftSongArtRepository&) = delete;

  AppDatabase& database() const { return *database_; }

  // Adds one hold on the song and gives its owner token (made when absent).
  ArtToken retain(const QString& songId);
  // Removes one hold, then forgets the song's tokens when nothing holds or
  // writes it. Throws StateError when the song has no hold.
  void release(const QString& songId);
  // Gives the song a fresh owner token, then forgets both tokens unless a
  // hold or a queued write remains. Touches no table; never fails.
  void invalidate(const QString& songId);
  // Whether `token` is the song's owner token now.
  bool isCurrent(const QString& songId, const ArtToken& token) const;
  // The song's source token, made when absent.
  ArtToken source(const QString& songId);
  // Whether `token` is the song's source token now.
  bool isSource(const QString& songId, const ArtToken& token) const;
  // Replaces the song's source token with a fresh one, so that a holder of
  // the old one no longer counts as the song's source. The song purge and
  // the re-home call it before invalidate.
  void renewSource(const QString& songId);

  // Runs `action` in a database transaction of its own once every earlier
  // write of the same song has ended, failed or not; yields its result or
  // failure. While queued or running, the write keeps the song's tokens;
  // once the last one ends, the song is retired like after a release.
  // Writes of different songs are not ordered against each other.
  template <class T>
  QCoro::Task<T> mutate(QString songId, std::function<QCoro::Task<T>(Transaction&)> action);

  // Runs `action` once every earlier remote step of the same song has
  // ended, failed or not, without a transaction and without retiring the
  // song: network steps of one song's artwork never overlap. A chain of its
  // own, apart from mutate's.
  template <class T>
  QCoro::Task<T> remote(QString songId, std::function<QCoro::Task<T>()> action);

  // The song's live artwork row (liveRow), or none: a removal marker or a
  // row whose synced revision is 0 or below reads as none although it
  // exists. Through `on`; the second form reads the database.
  QCoro::Task<std::optional<SongArtRef>> getForSong(const QueryExecutor& on, QString songId) const;
  QCoro::Task<std::optional<SongArtRef>> getForSong(QString songId) const;
  // Invalidates the song, then inserts its row or updates the one it has:
  // file name, byte size, wholeSecondNow, `syncedArtRev` (null when none)
  // and pending removal when that revision is below 0. The publishing
  // revision is not written.
  QCoro::Task<> upsert(const QueryExecutor& on, qint64 byteSize, QString fileName, QString songId,
                       std::optional<qint64> syncedArtRev = std::nullopt);
  // Invalidates the song, then deletes its row; none is no failure.
  QCoro::Task<> clear(const QueryExecutor& on, QString songId);
  // Sets the synced revision alone; tokens untouched.
  QCoro::Task<> setSyncedRevision(const QueryExecutor& on, QString songId, std::optional<qint64> revision) const;
  // Invalidates the song, then makes its row a removal marker: file name
  // <song id>.jpg, 0 bytes, wholeSecondNow, pending removal, synced revision
  // -`serverRevision` when that is at least 1, else null. The publishing
  // revision is not written.
  QCoro::Task<> markRemoved(const QueryExecutor& on, QString songId, qint64 serverRevision);
  // The live rows of the band's songs that exist and are not deleted.
  QCoro::Task<qint64> countForBand(QString bandId) const;
  // Every live row by song id, again after each write of song_art.
  Stream<QHash<QString, SongArtRef>> watchAll() const;
  // The song ids of each watchAll value.
  Stream<QSet<QString>> watchAllSongIds() const;

  // Called after each successful SongArtStore::attach; unset until the
  // artwork sync binds it.
  std::function<void()> attachListener;
  // Takes over SongArtStore::remove (the sync publishes the removal); unset
  // until the artwork sync binds it.
  std::function<QCoro::Task<>(QString)> removeListener;

  // Deletes the rows of the listed songs through `on` (the database or a
  // running transaction), one statement; yields how many. At most 900 ids
  // per call (sqlIdChunks). Tokens are untouched: a purge renews and
  // invalidates them first. The files stay for the orphan sweep.
  QCoro::Task<qint64> deleteRows(const QueryExecutor& on, QStringList songIds) const;

 private:
  // Ends one queued write of the song however its coroutine ends.
  struct WriteEnd {
    std::shared_ptr<DriftSongArtRepository> self;
    QString songId;
    ~WriteEnd() { self->endWrite(songId); }
  };
  struct Writes {
    SerialChain chain;
    int queued = 0;
  };
  struct RemoteEnd {
    std::shared_ptr<DriftSongArtRepository> self;
    QString songId;
    ~RemoteEnd() { self->endRemote(songId); }
  };

  explicit DriftSongArtRepository(AppDatabase& database) : database_(&database) {}

  // Counts a new write of the song and gives the chain it queues on.
  SerialChain& beginWrite(const QString& songId);
  void endWrite(const QString& songId);
  SerialChain& beginRemote(const QString& songId);
  void endRemote(const QString& songId);
  // Forgets the song's tokens when it has neither holds nor queued writes.
  void retire(const QString& songId);

  template <class T>
  static QCoro::Task<T> runWrite(std::shared_ptr<DriftSongArtRepository> self, QString songId,
                                 std::function<QCoro::Task<T>(Transaction&)> action);

  AppDatabase* database_;
  QHash<QString, ArtToken> ownerTokens_;
  QHash<QString, ArtToken> sourceTokens_;
  QHash<QString, int> holds_;
  QHash<QString, Writes> writes_;
  QHash<QString, Writes> remotes_;
};

template <class T>
QCoro::Task<T> DriftSongArtRepository::remote(QString songId, std::function<QCoro::Task<T>()> action) {
  std::shared_ptr<DriftSongArtRepository> self = shared_from_this();
  SerialChain& chain = self->beginRemote(songId);
  RemoteEnd end{self, songId};
  auto queued = chain.template run<T>(std::move(action));
  co_return co_await queued;
}

template <class T>
QCoro::Task<T> DriftSongArtRepository::mutate(QString songId, std::function<QCoro::Task<T>(Transaction&)> action) {
  return runWrite<T>(shared_from_this(), std::move(songId), std::move(action));
}

// A free-standing coroutine: the write is counted and queued before its
// first suspension, and the parameters live in its frame until it ends.
template <class T>
QCoro::Task<T> DriftSongArtRepository::runWrite(std::shared_ptr<DriftSongArtRepository> self, QString songId,
                                                std::function<QCoro::Task<T>(Transaction&)> action) {
  SerialChain& chain = self->beginWrite(songId);
  WriteEnd end{self, songId};
  AppDatabase* database = self->database_;
  auto queued = chain.template run<T>([database, action = std::move(action)] { return database->transaction(action); });
  co_return co_await queued;
}

}  // namespace qv
