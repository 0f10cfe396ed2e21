#pragma once

#include "db/tables/row_support.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// The columns of "local_audio_refs": the local audio file chosen for a song, at most one per song.
#define QV_LOCAL_AUDIO_REFS_COLUMNS(X)         \
  X(songId, "song_id", QString, NoDefault)     \
  X(filePath, "file_path", QString, NoDefault) \
  X(fileName, "file_name", QString, NoDefault) \
  X(updatedAt, "updated_at", QDateTime, NoDefault)

struct LocalAudioRefData;
struct LocalAudioRefsCompanion;

// The table definition of "local_audio_refs" (primary key song_id); see row_support.h.
class LocalAudioRefsTable final : public TableDefinition {
  QV_TABLE_MEMBERS(LocalAudioRefsTable, LocalAudioRefData, "LocalAudioRef", LocalAudioRefsCompanion,
                   QV_LOCAL_AUDIO_REFS_COLUMNS)
};

// A write to "local_audio_refs": one slot per column, absent unless given.
struct LocalAudioRefsCompanion {
  QV_COMPANION_MEMBERS(LocalAudioRefsCompanion, LocalAudioRefsTable, QV_LOCAL_AUDIO_REFS_COLUMNS)

  // The change set of an insert: the columns an insert must give, every
  // other slot absent (assign one to give it).
  static LocalAudioRefsCompanion insert(QString songId, QString filePath, QString fileName, QDateTime updatedAt);
};

// One stored local audio reference. Made only by reading a result row.
struct LocalAudioRefData {
  QV_ROW_MEMBERS(LocalAudioRefData, LocalAudioRefsTable, QV_LOCAL_AUDIO_REFS_COLUMNS)
};

}  // namespace qv
