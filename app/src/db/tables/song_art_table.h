#pragma once

#include "db/tables/row_support.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// The columns of "song_art": a song's artwork with its cloud revision state, at most one per song.
#define QV_SONG_ART_COLUMNS(X)                                        \
  X(songId, "song_id", QString, NoDefault)                            \
  X(fileName, "file_name", QString, NoDefault)                        \
  X(byteSize, "byte_size", qint64, NoDefault)                         \
  X(updatedAt, "updated_at", QDateTime, NoDefault)                    \
  X(syncedArtRev, "synced_art_rev", std::optional<qint64>, NoDefault) \
  X(pendingRemoval, "pending_removal", bool, false)                   \
  X(publishingArtRev, "publishing_art_rev", std::optional<qint64>, NoDefault)

struct SongArtData;
struct SongArtCompanion;

// The table definition of "song_art" (primary key song_id); see row_support.h.
class SongArtTable final : public TableDefinition {
  QV_TABLE_MEMBERS(SongArtTable, SongArtData, "SongArtData", SongArtCompanion, QV_SONG_ART_COLUMNS)
};

// A write to "song_art": one slot per column, absent unless given.
struct SongArtCompanion {
  QV_COMPANION_MEMBERS(SongArtCompanion, SongArtTable, QV_SONG_ART_COLUMNS)

  // The change set of an insert: the columns an insert must give, every
  // other slot absent (assign one to give it).
  static SongArtCompanion insert(QString songId, QString fileName, qint64 byteSize, QDateTime updatedAt);
};

// One stored artwork row. Made only by reading a result row.
struct SongArtData {
  QV_ROW_MEMBERS(SongArtData, SongArtTable, QV_SONG_ART_COLUMNS)
};

}  // namespace qv
