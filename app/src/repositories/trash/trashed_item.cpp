/*
 * Answers the questions common to trashed songs and setlists by testing which kind the shared
 * record holds and reading the matching field. ageFrom goes through trashAgeFrom, which the purge
 * also calls, so both follow one ageing rule.
 */
#include "repositories/trash/trashed_item.h"

namespace qv {

QDateTime trashAgeFrom(const QDateTime& updatedAt, const std::optional<QDateTime>& syncedAt, bool keepsCloudTrash) {
  if (keepsCloudTrash && syncedAt) return *syncedAt;
  return updatedAt;
}

const QString& TrashedItem::id() const {
  if (const TrashedSong* s = song()) return s->song.id;
  // With no song in the variant it holds a setlist; a third kind would need its own branch here.
  return setlist()->setlist.id;
}

const QString& TrashedItem::label() const {
  if (const TrashedSong* s = song()) return s->song.title;
  return setlist()->setlist.name;
}

const QDateTime& TrashedItem::updatedAt() const {
  if (const TrashedSong* s = song()) return s->song.updatedAt;
  return setlist()->setlist.updatedAt;
}

QDateTime TrashedItem::ageFrom(bool keepsCloudTrash) const {
  if (const TrashedSong* s = song()) return trashAgeFrom(s->song.updatedAt, s->song.syncedAt, keepsCloudTrash);
  const Setlist& deleted = setlist()->setlist;
  return trashAgeFrom(deleted.updatedAt, deleted.syncedAt, keepsCloudTrash);
}

}  // namespace qv
