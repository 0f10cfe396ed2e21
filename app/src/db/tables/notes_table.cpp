/*
 * Generates the member definitions of the notes table and fills the change set for a new note.
 */
#include "db/tables/notes_table.h"

namespace qv {

QV_TABLE_DEFINITIONS(NotesTable, "notes", "id", QV_NOTES_COLUMNS)

NotesCompanion NotesCompanion::insert(QString id, QString bandId, QString songId, QString memberId,
                                      NoteVisibility visibility, QString body, QDateTime updatedAt, QString updatedBy) {
  // Seven column slots stay absent: the four nullable ones, and anchorOccurrence, deleted and
  // pendingSync, whose SQL defaults are 0.
  NotesCompanion out;
  out.id = std::move(id);
  out.bandId = std::move(bandId);
  out.songId = std::move(songId);
  out.memberId = std::move(memberId);
  out.visibility = std::move(visibility);
  out.body = std::move(body);
  out.updatedAt = std::move(updatedAt);
  out.updatedBy = std::move(updatedBy);
  return out;
}

}  // namespace qv
