#include "repositories/trash/trash_streams.h"

#include "core/shared_stream.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace qv {
namespace {

// The update time as a number, read once per item: a comparison of two
// QDateTime values converts both, and a sort of thousands compares each
// item a dozen times. An invalid time comes after every valid one, as it
// compares below them.
qint64 updateKey(const TrashedItem& item) {
  const QDateTime& at = item.updatedAt();
  return at.isValid() ? at.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

QList<TrashedItem> combined(const QList<Song>& songs, const QList<Setlist>& setlists) {
  std::vector<std::pair<qint64, TrashedItem>> keyed;
  keyed.reserve(static_cast<size_t>(songs.size() + setlists.size()));
  for (const Song& song : songs) keyed.emplace_back(0, TrashedSong{song});
  for (const Setlist& setlist : setlists) keyed.emplace_back(0, TrashedSetlist{setlist});
  for (auto& [key, item] : keyed) key = updateKey(item);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    if (a.second.label() != b.second.label()) return a.second.label() < b.second.label();
    return a.second.id() < b.second.id();
  });
  QList<TrashedItem> items;
  items.reserve(static_cast<qsizetype>(keyed.size()));
  for (auto& entry : keyed) items.push_back(std::move(entry.second));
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
