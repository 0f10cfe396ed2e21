#include "account/erase_local_library.h"

#include "core/first_value.h"
#include "records/local_identity.h"
#include "records/setlist.h"
#include "records/song.h"
#include "repositories/local_audio_repository.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"

#include <QSet>

namespace qv {
namespace {

template <class Record>
QStringList idsOf(const QList<Record>& records) {
  QStringList ids;
  ids.reserve(records.size());
  for (const Record& record : records) ids << record.id;
  return ids;
}

// The song purge keeps a song's local audio row, and the band purge finds
// rows only through the songs still there: the songs' rows go here, so that
// no file path of the user's outlives the library.
QCoro::Task<> clearLocalAudio(QStringList songIds, const Repositories& repositories) {
  QCoro::Task<QSet<QString>> reading = firstValueOf(repositories.localAudio().watchAllSongIds());
  const QSet<QString> withAudio = co_await std::move(reading);
  for (const QString& id : songIds) {
    if (!withAudio.contains(id)) continue;
    QCoro::Task<> clearing = repositories.localAudio().clear(id);
    co_await std::move(clearing);
  }
}

// One by one, each a savepoint of the caller's transaction: a commit per
// setlist would cost a disk sync each. They go before the songs, whose
// purge receipts each setlist purge would otherwise read and write again.
QCoro::Task<> purgeSetlists(QStringList ids, const Repositories& bound) {
  for (const QString& id : ids) {
    QCoro::Task<> purging = bound.setlists().purge(id);
    co_await std::move(purging);
  }
}

QCoro::Task<> eraseBand(QString bandId, const Repositories& repositories, QString actingUserId) {
  QCoro::Task<> tombstoning = repositories.cascadeSoftDelete(bandId, actingUserId);
  co_await std::move(tombstoning);

  QCoro::Task<QList<Setlist>> readingSetlists = firstValueOf(repositories.setlists().watchDeleted(bandId));
  const QList<Setlist> setlists = co_await std::move(readingSetlists);
  if (!setlists.isEmpty()) {
    QCoro::Task<> purgingSetlists = repositories.runInTransaction(
        [ids = idsOf(setlists)](const Repositories& bound) { return purgeSetlists(ids, bound); });
    co_await std::move(purgingSetlists);
  }

  QCoro::Task<QList<Song>> readingSongs = firstValueOf(repositories.songs().watchDeleted(bandId));
  const QList<Song> songs = co_await std::move(readingSongs);
  if (!songs.isEmpty()) {
    QStringList ids = idsOf(songs);
    QCoro::Task<> clearingAudio = clearLocalAudio(ids, repositories);
    co_await std::move(clearingAudio);
    QCoro::Task<> purgingSongs = repositories.songs().purgeMany(std::move(ids));
    co_await std::move(purgingSongs);
  }

  QCoro::Task<> purgingBand = repositories.purgeBandLocally(bandId);
  co_await std::move(purgingBand);
}

}  // namespace

QCoro::Task<> eraseLocalLibrary(QStringList bandIds, const Repositories& repositories, const LocalIdentity& identity) {
  QCoro::Task<QStringList> listing = repositories.allBandIds();
  QStringList bands = co_await std::move(listing);
  for (const QString& id : bandIds)
    if (!bands.contains(id)) bands << id;
  const QString actingUserId = identity.updatedBy();
  for (const QString& bandId : bands) {
    QCoro::Task<> erasing = eraseBand(bandId, repositories, actingUserId);
    co_await std::move(erasing);
  }
}

}  // namespace qv
