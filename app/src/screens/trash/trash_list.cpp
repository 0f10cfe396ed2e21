/*
 * Holds the delivered items with their search keys and rebuilds the visible subset on each filter
 * call, so the returned list lasts until the next one.
 */
#include "screens/trash/trash_list.h"

#include "records/band_tags.h"

namespace qv {

void TrashList::setItems(const QList<TrashedItem>& items) {
  items_ = items;
  searchKeys_.clear();
  searchKeys_.reserve(items_.size());
  for (const TrashedItem& item : items_) searchKeys_.push_back(item.label().toLower());
  tagDisplays_.clear();
  ++generation_;
}

const std::vector<TrashedItem>& TrashList::filter(const QString& query) {
  visible_.clear();
  for (qsizetype at = 0; at < items_.size(); ++at)
    if (query.isEmpty() || searchKeys_[at].contains(query)) visible_.push_back(items_[at]);
  return visible_;
}

const SongTagDisplay& TrashList::tagDisplayOf(const TrashedItem& item) {
  auto found = tagDisplays_.find(item.id());
  if (found == tagDisplays_.end()) {
    // The item must be a song. The display sits behind a shared pointer, so the reference survives
    // the map growing, until the next setItems.
    const SongSummary summary = item.song()->song.toSummary();
    found = tagDisplays_.insert(
        item.id(), std::make_shared<const SongTagDisplay>(BandTags::of({summary})->displayFor(summary.id)));
  }
  return **found;
}

}  // namespace qv
