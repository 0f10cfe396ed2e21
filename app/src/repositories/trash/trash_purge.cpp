/*
 * Deletes a band's trashed songs and setlists once they have aged past a retention period. The
 * start-up entry first asks whether the band keeps a cloud trash. That one answer picks the
 * retention, decides whether rows pending sync are spared, and selects the timestamp from which
 * each item ages. The purge itself then handles songs before setlists, and the receipts are pruned
 * last.
 */
#include "repositories/trash/trash_purge.h"

#include "core/first_value.h"
#include "repositories/band_repository.h"
#include "repositories/purge_receipts.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/setlist_sync_store.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "repositories/song_sync_store.h"
#include "repositories/trash/trashed_item.h"

namespace qv {
namespace {

template <class State>
QSet<QString> idsOf(const QList<State>& states) {
  QSet<QString> ids;
  for (const State& state : states) ids.insert(state.id());
  return ids;
}

}  // namespace

QCoro::Task<bool> bandKeepsCloudTrash(const Repositories& repositories, QString bandId) {
  auto reading = repositories.bands().getById(std::move(bandId));
  const std::optional<Band> band = co_await reading;
  // Treating a missing row as cloud-kept gives it the longer retention, 365 days instead of 90 in
  // effectiveTrashRetentionDays.
  co_return !band || isServerBacked(*band);
}

QCoro::Task<qint64> effectiveTrashRetentionDays(const Repositories& repositories, QString bandId) {
  auto keeps = bandKeepsCloudTrash(repositories, std::move(bandId));
  co_return co_await keeps ? kCloudTrashRetentionDays : kLocalTrashRetentionDays;
}

QCoro::Task<> purgeExpiredTrashOnStartup(const Repositories& repositories, QString bandId,
                                         std::chrono::seconds cloudRetention, std::chrono::seconds localRetention,
                                         const Clock& clock) {
  // bandId is copied here, not moved, because the later steps read it again.
  auto asking = bandKeepsCloudTrash(repositories, bandId);
  const bool keepsCloudTrash = co_await asking;
  // A row still pending sync holds changes the server lacks; purging it
  // now would lose them.
  QSet<QString> spareSongIds;
  QSet<QString> spareSetlistIds;
  if (keepsCloudTrash) {
    auto songs = repositories.songSync().dirtyRows(bandId);
    spareSongIds = idsOf(co_await songs);
    auto setlists = repositories.setlistSync().dirtyRows(bandId);
    spareSetlistIds = idsOf(co_await setlists);
  }
  // Both id sets have the same type and setlists come first, so swapped arguments would still
  // compile and spare the wrong rows.
  auto purging =
      purgeExpiredTrash(repositories, bandId, keepsCloudTrash, keepsCloudTrash ? cloudRetention : localRetention,
                        std::move(spareSetlistIds), std::move(spareSongIds), clock);
  co_await purging;
  auto pruning = prunePurgeReceipts(repositories.settings(), bandId);
  co_await pruning;
}

QCoro::Task<> purgeExpiredTrash(const Repositories& repositories, QString bandId, bool keepsCloudTrash,
                                std::chrono::seconds retention, QSet<QString> spareSetlistIds,
                                QSet<QString> spareSongIds, const Clock& clock) {
  // Computed once, so songs and setlists are measured against the same instant. On day 100 with 90
  // days of retention the cut-off is day 10: an item ageing from day 9 goes.
  const QDateTime cutOff = clock.nowUtc().addSecs(-retention.count());

  auto readingSongs = firstValueOf(repositories.songs().watchDeleted(bandId));
  const QList<Song> songs = co_await readingSongs;
  QStringList expiredSongIds;
  for (const Song& song : songs) {
    if (spareSongIds.contains(song.id)) continue;
    if (trashAgeFrom(song.updatedAt, song.syncedAt, keepsCloudTrash) < cutOff) expiredSongIds << song.id;
  }
  if (!expiredSongIds.isEmpty()) {
    auto purging = repositories.songs().purgeMany(expiredSongIds);
    co_await purging;
  }

  auto readingSetlists = firstValueOf(repositories.setlists().watchDeleted(bandId));
  const QList<Setlist> setlists = co_await readingSetlists;
  for (const Setlist& setlist : setlists) {
    if (spareSetlistIds.contains(setlist.id)) continue;
    // The complement of the song test above: an item ageing from exactly the cut-off stays in both
    // loops.
    if (trashAgeFrom(setlist.updatedAt, setlist.syncedAt, keepsCloudTrash) >= cutOff) continue;
    auto purging = repositories.setlists().purge(setlist.id);
    co_await purging;
  }
}

}  // namespace qv
