/*
 * Defines the song_art table keyed by song_id; an insert change set leaves both revision columns
 * and pending_removal absent until assigned.
 */
#include "db/tables/song_art_table.h"

namespace qv {

QV_TABLE_DEFINITIONS(SongArtTable, "song_art", "song_id", QV_SONG_ART_COLUMNS)

SongArtCompanion SongArtCompanion::insert(QString songId, QString fileName, qint64 byteSize, QDateTime updatedAt) {
  SongArtCompanion out;
  out.songId = std::move(songId);
  out.fileName = std::move(fileName);
  out.byteSize = byteSize;
  out.updatedAt = std::move(updatedAt);
  return out;
}

}  // namespace qv
