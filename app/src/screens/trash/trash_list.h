#pragma once

// What the Trash shows of the lists its stream delivers: the items whose
// title, lower-cased, holds the search text, in list order, and each
// song's tag display. Widget-free, so the screen's filtering is tested and
// measured on its own.
//
// Thread: any one thread at a time (the screen's: the UI thread).

#include "repositories/trash/trashed_item.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace qv {

class SongTagDisplay;

class TrashList {
 public:
  // A list from the stream: its titles are lower-cased once, and the tag
  // displays made for the last list go.
  void setItems(const QList<TrashedItem>& items);
  const QList<TrashedItem>& items() const { return items_; }
  // Counts the lists set: a view built for an item is kept only within one.
  quint64 generation() const { return generation_; }

  // The items whose title holds `query` (trimmed and lower-cased by the
  // browser), all of them for an empty query.
  const std::vector<TrashedItem>& filter(const QString& query);
  const std::vector<TrashedItem>& visible() const { return visible_; }
  void clearVisible() { visible_.clear(); }

  // The tag display of a trashed song, made when its row first shows: a
  // trash of thousands opens without a palette for each.
  const SongTagDisplay& tagDisplayOf(const TrashedItem& item);

 private:
  QList<TrashedItem> items_;
  // The items' titles lower-cased, in the same order.
  QStringList searchKeys_;
  quint64 generation_ = 0;
  std::vector<TrashedItem> visible_;
  QHash<QString, std::shared_ptr<const SongTagDisplay>> tagDisplays_;
};

}  // namespace qv
