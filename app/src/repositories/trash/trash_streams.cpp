#include "repositories/trash/trash_streams.h"

#include "core/shared_stream.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"

#include <algorithm>

namespace qv {
namespace {

QList<TrashedItem> combined(const QList<Song>& songs, const QList<Setlist>& setlists) {
  QList<TrashedItem> items;
  items.reserve(songs.size() + setlists.size());
  for (const Song& song : songs) items.push_back(TrashedSong{song});
  for (const Setlist& setlist : setlists) items.push_back(TrashedSetlist{setlist});
  std::stable_sort(items.begin(), items.end(), [](const TrashedItem& a, const TrashedItem& b) {
    if (a.updatedAt() != b.updatedAt()) return a.updatedAt() > b.updatedAt();
    if (a.label() != b.label()) return a.label() < b.label();
    return a.id() < b.id();
  });
  return items;
}

}  // namespace

Stream<QList<TrashedItem>> watchTrash(const Repositories& repositories, const QString& bandId) {
  return sharedWhileListened(
      combineLatest(repositories.songs().watchDeleted(bandId), repositories.setlists().watchDeleted(bandId), combined));
}

Stream<bool> watchTrashHasItems(const Repositories& repositories, const QString& bandId) {
  return sharedWhileListened(combineLatest(
      repositories.songs().watchDeletedCount(bandId), repositories.setlists().watchDeleted(bandId),
      [](const qint64& songs, const QList<Setlist>& setlists) { return songs >= 1 || !setlists.isEmpty(); }));
}

}  // namespace qv
