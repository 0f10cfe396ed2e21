/*
 * Stores the members' notes on songs and keeps the flag that queues them for sync. Content edits
 * validate the body, stamp the time and raise the flag; ownership operations touch only owner or
 * flag. Partial writes use a companion that carries just the columns to change, so what is left
 * unset stays as stored. Reads and writes use the binding's executor, watches the database.
 */
#include "repositories/note_repository.h"

#include "core/clock.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "records/entity_limits.h"
#include "repositories/band_rows.h"
#include "repositories/live_aggregates.h"
#include "repositories/new_id.h"
#include "repositories/record_lists.h"
#include "repositories/row_columns.h"

namespace qv {
namespace {

// The inner parentheses matter: song and not-deleted must hold for both ways of seeing a note. For
// viewer A this gives A's private notes and B's band notes, but not B's private ones.
RowQuery visibleForSong(const QString& viewerId, const QString& songId) {
  const NotesTable& t = notes();
  return RowQuery{t.songId.equals(songId) && t.deleted.equals(false) &&
                      (t.memberId.equals(viewerId) || t.visibility.equals(NoteVisibility::Band)),
                  {t.updatedAt.ascending()}};
}

QList<Note> notesFromRows(const QList<NoteData>& rows) { return recordsFrom(rows, noteFromRow); }

// Takes everything by value, since the coroutine frame must own the ids and the transaction handle
// across its suspensions.
QCoro::Task<NoteReassignment> reassign(Transaction tx, QString bandId, QString newOwnerId, QStringList foreignIds) {
  const NotesTable& t = notes();
  NoteReassignment out;
  if (!foreignIds.isEmpty()) {
    NotesCompanion held;
    held.pendingSync = false;
    // There is no test of the flag here, so foreign notes that were already not pending match as
    // well.
    auto quarantine = updateRows(tx, t, held, t.bandId.equals(bandId) && t.memberId.isIn(foreignIds));
    out.quarantined = co_await quarantine;
  }
  Condition others = t.bandId.equals(bandId) && t.memberId.notEquals(newOwnerId);
  // Keeps the foreign notes out of the adoption; without it the second update would take over and
  // requeue what the first just held back. With new owner u1, foreign u2 and one note each of u1,
  // u2 and u3, u2's note is quarantined, u3's goes to u1 and u1's own is untouched.
  if (!foreignIds.isEmpty()) others = others && !t.memberId.isIn(foreignIds);
  NotesCompanion adopted;
  adopted.memberId = newOwnerId;
  adopted.pendingSync = true;
  auto adoption = updateRows(tx, t, adopted, others);
  out.adopted = co_await adoption;
  co_return out;
}

}  // namespace

// The sync flag, sync time and base have no place in a Note, so they are lost on the way from row
// to record. Code that must keep them may not write back a whole row made from a record.
Note noteFromRow(const NoteData& row) {
  return Note{
      .id = row.id,
      .bandId = row.bandId,
      .songId = row.songId,
      .memberId = row.memberId,
      .visibility = row.visibility,
      .lineAnchor = row.lineAnchor,
      .anchorText = row.anchorText,
      .anchorOccurrence = row.anchorOccurrence,
      .body = row.body,
      .updatedAt = row.updatedAt,
      .updatedBy = row.updatedBy,
      .deleted = row.deleted,
  };
}

NoteData noteToRow(const Note& note) {
  NoteData row;
  row.id = note.id;
  row.bandId = note.bandId;
  row.songId = note.songId;
  row.memberId = note.memberId;
  row.visibility = note.visibility;
  row.lineAnchor = note.lineAnchor;
  row.anchorText = note.anchorText;
  row.anchorOccurrence = note.anchorOccurrence;
  row.body = note.body;
  row.updatedAt = note.updatedAt;
  row.updatedBy = note.updatedBy;
  row.deleted = note.deleted;
  return row;
}

Stream<QList<Note>> DriftNoteRepository::watchAll(QString bandId) const {
  return watchRows(binding_.database(), notes(),
                   RowQuery{liveRowsOf(notes(), bandId), {notes().updatedAt.descending()}})
      .map(notesFromRows);
}

QCoro::Task<QList<Note>> DriftNoteRepository::listForSong(QString viewerId, QString songId) const {
  auto read = selectRows(binding_.executor(), notes(), visibleForSong(viewerId, songId));
  const QList<NoteData> rows = co_await read;
  co_return notesFromRows(rows);
}

Stream<QList<Note>> DriftNoteRepository::watchForSong(QString viewerId, QString songId) const {
  return watchRows(binding_.database(), notes(), visibleForSong(viewerId, songId)).map(notesFromRows);
}

Stream<std::optional<QDateTime>> DriftNoteRepository::watchLatestUpdatedAt(QString bandId) const {
  return watchLatestTime(binding_.database(), notes(), notes().updatedAt.column(), liveRowsOf(notes(), bandId));
}

QCoro::Task<Note> DriftNoteRepository::create(NewNote note) const {
  // Checked before the id and time are made, so a refused note leaves no trace in the table.
  validateNoteFields(note.body);
  NoteData row = noteToRow(Note{
      .id = newRecordId(),
      .bandId = note.bandId,
      .songId = note.songId,
      .memberId = note.memberId,
      .visibility = note.visibility,
      .lineAnchor = note.lineAnchor,
      .anchorText = note.anchorText,
      .anchorOccurrence = note.anchorOccurrence,
      .body = note.body,
      .updatedAt = wholeSecondNow(),
      .updatedBy = note.updatedBy,
  });
  // The mapping leaves the flag unset, so it has to be raised on the row before the insert;
  // otherwise the note would not be queued for sync.
  row.pendingSync = true;
  auto insert = insertRow(binding_.executor(), notes(), row.toCompanion());
  co_await insert;
  co_return noteFromRow(row);
}

QCoro::Task<Note> DriftNoteRepository::update(Note note) const {
  const NotesTable& t = notes();
  validateNoteFields(note.body);
  NoteData row = noteToRow(note.copyWith({.updatedAt = wholeSecondNow()}));
  // Must come before columnsOf, which takes the flag's value from this row.
  row.pendingSync = true;
  // An edit writes only visibility, anchor, body and its stamps: band,
  // song, owner, deletion and sync bookkeeping stay as stored.
  const NotesCompanion changes = columnsOf(row, t.visibility, t.lineAnchor, t.anchorText, t.anchorOccurrence, t.body,
                                           t.updatedAt, t.updatedBy, t.pendingSync);
  auto write = updateRows(binding_.executor(), t, changes, t.id.equals(row.id));
  co_await write;
  co_return noteFromRow(row);
}

QCoro::Task<> DriftNoteRepository::softDelete(QString noteId, QString userId) const {
  NotesCompanion changes;
  changes.updatedAt = wholeSecondNow();
  changes.updatedBy = userId;
  changes.deleted = true;
  changes.pendingSync = true;
  // Matches by id alone, so trashing a note again refreshes its stamps and queues it once more.
  auto write = updateRows(binding_.executor(), notes(), changes, notes().id.equals(noteId));
  co_await write;
}

QCoro::Task<qint64> DriftNoteRepository::resumeSyncForOwner(QStringList bandIds, QString ownerId) const {
  // Returns early so that no statement is built with an empty list of bands.
  if (bandIds.isEmpty()) co_return 0;
  const NotesTable& t = notes();
  NotesCompanion changes;
  changes.pendingSync = true;
  // A confirmed push also leaves a note not pending, but with a sync time. Requiring that time to
  // be NULL keeps such notes from being sent again, and a quarantined note that had synced before
  // stays held back too.
  auto write = updateRows(
      binding_.executor(), t, changes,
      t.memberId.equals(ownerId) && t.bandId.isIn(bandIds) && t.pendingSync.equals(false) && t.syncedAt.isNull());
  co_return co_await write;
}

QCoro::Task<NoteReassignment> DriftNoteRepository::reassignOwner(QString bandId, QString newOwnerId,
                                                                 QSet<QString> foreignIds) const {
  // Both updates run inside this one transaction. The ids become a list because the condition
  // takes one, and the lambda hands copies to the coroutine, which therefore does not depend on
  // the captures staying alive.
  return binding_.executor().transaction([bandId = std::move(bandId), newOwnerId = std::move(newOwnerId),
                                          foreign = QStringList(foreignIds.begin(), foreignIds.end())](
                                             Transaction& tx) { return reassign(tx, bandId, newOwnerId, foreign); });
}

QCoro::Task<qint64> DriftNoteRepository::rekeyOwner(QString bandId, QString oldId, QString newId) const {
  const NotesTable& t = notes();
  // Only the owner is set, so a note waiting for sync keeps waiting under the new id and a synced
  // one is not queued again.
  NotesCompanion changes;
  changes.memberId = newId;
  return updateRows(binding_.executor(), t, changes, t.bandId.equals(bandId) && t.memberId.equals(oldId));
}

}  // namespace qv
