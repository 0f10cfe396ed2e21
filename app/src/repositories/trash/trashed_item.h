#pragma once

#include "records/setlist.h"
#include "records/song.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

// The time from which a trashed entity ages: with a cloud trash its last
// sync time when it has one (a soft delete stamps it), else its update time.
QDateTime trashAgeFrom(const QDateTime& updatedAt, const std::optional<QDateTime>& syncedAt, bool keepsCloudTrash);

struct TrashedSong {
  Song song;
};

struct TrashedSetlist {
  Setlist setlist;
};

// One entry of a band's trash: a deleted song or a deleted setlist.
// Immutable, so its copies share one record: the trash screen copies a
// list of thousands at each filtering keystroke. Safe to copy across
// threads.
class TrashedItem {
 public:
  TrashedItem(TrashedSong song) : item_(std::make_shared<const Item>(std::move(song))) {}
  TrashedItem(TrashedSetlist setlist) : item_(std::make_shared<const Item>(std::move(setlist))) {}

  // The song or setlist, or null for the other kind.
  const TrashedSong* song() const { return std::get_if<TrashedSong>(item_.get()); }
  const TrashedSetlist* setlist() const { return std::get_if<TrashedSetlist>(item_.get()); }

  const QString& id() const;
  // The song's title or the setlist's name.
  const QString& label() const;
  const QDateTime& updatedAt() const;
  // See trashAgeFrom.
  QDateTime ageFrom(bool keepsCloudTrash) const;

 private:
  using Item = std::variant<TrashedSong, TrashedSetlist>;
  std::shared_ptr<const Item> item_;
};

}  // namespace qv
