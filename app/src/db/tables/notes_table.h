#pragma once

#include "db/tables/row_support.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// The columns of "notes": the members' notes on songs; the index idx_notes_song covers song_id.
#define QV_NOTES_COLUMNS(X)                                       \
  X(id, "id", QString, NoDefault)                                 \
  X(bandId, "band_id", QString, NoDefault)                        \
  X(songId, "song_id", QString, NoDefault)                        \
  X(memberId, "member_id", QString, NoDefault)                    \
  X(visibility, "visibility", NoteVisibility, NoDefault)          \
  X(lineAnchor, "line_anchor", std::optional<qint64>, NoDefault)  \
  X(anchorText, "anchor_text", std::optional<QString>, NoDefault) \
  X(anchorOccurrence, "anchor_occurrence", qint64, 0)             \
  X(body, "body", QString, NoDefault)                             \
  X(updatedAt, "updated_at", QDateTime, NoDefault)                \
  X(updatedBy, "updated_by", QString, NoDefault)                  \
  X(deleted, "deleted", bool, false)                              \
  X(pendingSync, "pending_sync", bool, false)                     \
  X(syncedAt, "synced_at", std::optional<QDateTime>, NoDefault)   \
  X(syncBaseJson, "sync_base_json", std::optional<QString>, NoDefault)

struct NoteData;
struct NotesCompanion;

// The table definition of "notes" (primary key id); see row_support.h.
class NotesTable final : public TableDefinition {
  QV_TABLE_MEMBERS(NotesTable, NoteData, "Note", NotesCompanion, QV_NOTES_COLUMNS)
};

// A write to "notes": one slot per column, absent unless given.
struct NotesCompanion {
  QV_COMPANION_MEMBERS(NotesCompanion, NotesTable, QV_NOTES_COLUMNS)

  // The change set of an insert: the columns an insert must give, every
  // other slot absent (assign one to give it).
  static NotesCompanion insert(QString id, QString bandId, QString songId, QString memberId, NoteVisibility visibility,
                               QString body, QDateTime updatedAt, QString updatedBy);
};

// One stored note. Made only by reading a result row.
struct NoteData {
  QV_ROW_MEMBERS(NoteData, NotesTable, QV_NOTES_COLUMNS)
};

}  // namespace qv
